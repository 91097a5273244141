"use strict";
// Shared by the cell page and the plant page: the token, fetching, and the texts.

// The token comes once in the address ("#token=..."), is kept for the tab and removed from
// the address bar so it is not shown or bookmarked.
const zeltToken = (() => {
  const match = /(?:^#|&)token=([^&]+)/.exec(location.hash);
  if (match) {
    sessionStorage.setItem("zeltToken", decodeURIComponent(match[1]));
    history.replaceState(null, "", location.pathname + location.search);
  }
  return sessionStorage.getItem("zeltToken") || "";
})();

async function zeltFetch(path) {
  const headers = zeltToken ? { Authorization: "Bearer " + zeltToken } : {};
  const response = await fetch(path, { headers, cache: "no-store" });
  if (!response.ok) throw new Error(path + ": " + response.status);
  return response.json();
}

function zeltPercent(value) {
  return value === null || value === undefined ? "–" : (value * 100).toFixed(1).replace(".", ",") + " %";
}

function zeltTime(iso) {
  if (!iso) return "";
  const [date, time] = iso.split("T");
  const [y, m, d] = date.split("-");
  return d + "." + m + "." + y + " " + time.substring(0, 5);
}

function zeltText(id, text) {
  const element = document.getElementById(id);
  if (element.textContent !== text) element.textContent = text;
}

// The picture of the machine state: 0 running, 1 fault or blocked, 2 operator needed.
function zeltMachinePicture(state) {
  return "/static/" + (["TornellOK", "TornellFeil", "TornellOpr"][state] || "TornellOpr") + ".bmp";
}

const zeltStateClass = { 0: "ok", 1: "fault", 2: "operator", "-1": "stopped" };
