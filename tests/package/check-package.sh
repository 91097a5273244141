#!/usr/bin/env bash
# Builds the package from a finished build tree, unpacks it into a scratch folder and
# checks its files, its control fields, its desktop entry, and that the unpacked
# supervisor answers --version and creates an SQLite cell database from any folder.
set -euo pipefail

build=$1
source=$2
scratch=$(mktemp -d /tmp/zelt-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "check-package: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(ls "$scratch"/out/zelt_*.deb)
dpkg-deb -x "$deb" "$scratch/root"

for file in usr/bin/zelt usr/bin/cncsim usr/bin/cnctool usr/bin/sapsim \
            usr/share/zelt/db/sqlite/cell.sql usr/share/zelt/db/postgresql/cell.sql \
            usr/share/zelt/db/sqlserver/cell.sql usr/share/zelt/config/Brya.ini \
            usr/share/zelt/sim/cnc/cell-state.txt usr/share/applications/zelt.desktop \
            usr/share/icons/hicolor/scalable/apps/zelt.svg usr/lib/systemd/system/zelt@.service; do
  [ -e "$scratch/root/$file" ] || fail "$file is missing from the package"
done
if [ -d "$source/assets/BMP/Tornell" ]; then
  [ -d "$scratch/root/usr/share/zelt/BMP/Tornell" ] || fail "the pictures are missing from the package"
fi

[ "$(dpkg-deb -f "$deb" Package)" = zelt ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libqt6widgets6 libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc libcurl4 qt6-qpa-plugins; do
  [[ "$depends" == *"$dependency"* ]] || fail "Depends lacks $dependency: $depends"
done

desktop-file-validate "$scratch/root/usr/share/applications/zelt.desktop" || fail "desktop entry"

zelt="$scratch/root/usr/bin/zelt"
"$zelt" --version | grep -q '^zelt [0-9]' || fail "zelt --version"

# The service unit of a cell, checked as an instance by systemd where it is installed; the
# program it starts is the unpacked one, since the package is not installed here.
unit="$scratch/root/usr/lib/systemd/system/zelt@.service"
grep -q '^ExecStart=/usr/bin/zelt -name %i --headless --automatic --unattended$' "$unit" || fail "the unit's ExecStart"
grep -q '^Type=notify$' "$unit" || fail "the unit is not Type=notify"
if command -v systemd-analyze >/dev/null; then
  mkdir -p "$scratch/units"
  sed "s#/usr/bin/zelt#$zelt#" "$unit" > "$scratch/units/zelt@cell7.service"
  verify=$(cd "$scratch/units" && SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no "$scratch/units/zelt@cell7.service" 2>&1) \
    || fail "systemd-analyze verify: $verify"
  # Only what concerns the unit itself counts; the machine's own units are not this package's.
  if grep -q "zelt@" <<<"$verify"; then fail "systemd-analyze verify: $verify"; fi
else
  echo "check-package: systemd-analyze is not installed; the unit file is not verified"
fi

# From a folder of its own, with a home of its own, as a fresh installation starts.
mkdir -p "$scratch/home" "$scratch/cell"
cat > "$scratch/cell/Cell.ini" <<INI
[Program]
MaskNo=7
Temp=$scratch/cell/Temp/
[ADO]
Kilde=CONNECTIONBUILDER
DataBase=Provider=SQLite;Data Source=$scratch/cell/zelt.db
INI
(cd / && HOME="$scratch/home" QT_QPA_PLATFORM=offscreen "$zelt" "$scratch/cell/Cell.ini" --create-database) \
  || fail "zelt --create-database"
tables=$(/usr/bin/python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("select count(*) from sqlite_master where type=\"table\"").fetchone()[0])' "$scratch/cell/zelt.db")
[ "$tables" -gt 10 ] || fail "the cell database holds $tables tables"
echo "check-package: $(basename "$deb") is complete"
