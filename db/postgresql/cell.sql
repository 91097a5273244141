-- Cell database for PostgreSQL. Run with DateStyle ISO, DMY. GetDate() and Round(float, int)
-- stand in for the SQL Server functions the statements use.

CREATE OR REPLACE FUNCTION GetDate() RETURNS timestamp AS 'SELECT localtimestamp(0)' LANGUAGE sql;
CREATE OR REPLACE FUNCTION Round(double precision, integer) RETURNS double precision AS 'SELECT round($1::numeric, $2)::double precision' LANGUAGE sql IMMUTABLE;

CREATE TABLE IF NOT EXISTS Palett (
  Palett integer NOT NULL,
  BufferNaa integer,
  BufferTil integer,
  Fikstur integer,
  Individ integer,
  Status integer,
  MaskNo integer,
  Ordre text,
  Operasjon text,
  Material text,
  SerieNr text,
  Strekkode integer,
  Batch text,
  DokumentNr text,
  DokumentVer text,
  DokumentNavn text,
  FilNavn text,
  Fil text,
  Side integer,
  Nummer integer,
  Innlagt timestamp(0),
  Liggetid double precision,
  MaskineringStart timestamp(0),
  MaskineringSlutt timestamp(0),
  Maskineringstid double precision,
  PlanlagtMaskineringstid double precision,
  Maskintid double precision,
  Spindeltid double precision,
  Aksetid double precision,
  Stopp integer,
  Prioritet integer,
  SenesteStart timestamp(0),
  Kommentar text,
  Dato timestamp(0),
  PalettID integer,
  DockLock integer,
  Support integer,
  ToolManko integer,
  Data1 text,
  Data2 text,
  Data3 text,
  Data4 text,
  Data5 text,
  PRIMARY KEY (Palett)
);

CREATE TABLE IF NOT EXISTS PalettOperasjoner (
  Palett integer,
  Side integer,
  Nummer integer,
  Operasjon integer
);

CREATE TABLE IF NOT EXISTS AlternativeMaskiner (
  Palett integer,
  Side integer,
  Nummer integer,
  MaskNo integer,
  WorkCenter integer,
  Operasjon integer,
  SekvensNr text,
  FilNavn text,
  Fil text,
  SenesteStart timestamp(0),
  Maskineringstid double precision,
  Klar integer
);

CREATE TABLE IF NOT EXISTS PalettSide (
  Palett integer NOT NULL,
  Side integer NOT NULL,
  Status integer,
  SerieNr text,
  PRIMARY KEY (Palett, Side)
);

CREATE TABLE IF NOT EXISTS PalettTools (
  Palett integer,
  Side integer,
  Nummer integer,
  MaskNo integer,
  TNo integer,
  Vekslinger integer,
  Tid double precision
);

CREATE TABLE IF NOT EXISTS Buffer (
  Buffer integer NOT NULL,
  Aktiv integer,
  Status integer,
  Navn text,
  MaskNo integer,
  PRIMARY KEY (Buffer)
);

CREATE TABLE IF NOT EXISTS Maskiner (
  MaskNo integer NOT NULL,
  WorkCenter integer,
  Modus integer,
  ToolsOK integer,
  SnartFerdig integer,
  Status integer,
  TransportStatus text,
  PRIMARY KEY (MaskNo)
);

CREATE TABLE IF NOT EXISTS MaskinTools (
  MaskNo integer,
  TNo integer,
  DuploNo integer,
  Vekslinger integer,
  Tid double precision,
  InterntTNo integer,
  BehovVekslinger integer,
  BehovTid double precision
);

CREATE TABLE IF NOT EXISTS MaskinTid (
  MaskNo integer,
  Start timestamp(0),
  Slutt timestamp(0),
  Tid double precision,
  Driftsstatus text,
  Beskrivelse text,
  Spesifikasjon text
);

CREATE TABLE IF NOT EXISTS MaskinTilstand (
  MaskNo integer,
  Modus integer,
  Status integer,
  Start timestamp(0),
  Slutt timestamp(0),
  Tid double precision
);

CREATE TABLE IF NOT EXISTS AktiveMeldinger (
  MaskNo integer,
  Melding text,
  Dato timestamp(0),
  Slett integer
);

CREATE TABLE IF NOT EXISTS DriftsMelding (
  MaskNo integer,
  Dato timestamp(0),
  Feil integer,
  Melding text
);

CREATE TABLE IF NOT EXISTS Produsert (
  MaskNo integer,
  MaskineringSlutt timestamp(0),
  MaskineringStart timestamp(0),
  Maskineringstid double precision,
  PlanlagtMaskineringstid double precision,
  Liggetid double precision,
  Material text,
  Ordre text,
  Operasjon text,
  SerieNr text,
  Stopp integer,
  Maskintid double precision,
  Spindeltid double precision,
  Aksetid double precision
);

CREATE TABLE IF NOT EXISTS Operators (
  Navn text,
  Mobil text,
  EMail text
);


-- The statistics sum MaskinTid and MaskinTilstand over a range of days of one machine or
-- of all; the server groups by hashing, so the index only has to find the range.
CREATE INDEX IF NOT EXISTS IX_MaskinTid_Statistikk ON MaskinTid (Start, MaskNo);
CREATE INDEX IF NOT EXISTS IX_MaskinTilstand_Statistikk ON MaskinTilstand (Start, MaskNo);

-- OEE per shift finds a machine's periods that overlap a range by their end (those still
-- open have none), and its parts by when they ended, so that a day's figures read that
-- day's rows and not the machine's whole history.
CREATE INDEX IF NOT EXISTS IX_MaskinTid_Slutt ON MaskinTid (MaskNo, Driftsstatus, Slutt);
CREATE INDEX IF NOT EXISTS IX_MaskinTilstand_Slutt ON MaskinTilstand (MaskNo, Status, Slutt);
CREATE INDEX IF NOT EXISTS IX_Produsert_Slutt ON Produsert (MaskNo, MaskineringSlutt) INCLUDE (Material, Operasjon, Maskineringstid, Stopp);

-- The tool needs of a machine: its inventory rows and the tool rows of the listed pallets.
CREATE INDEX IF NOT EXISTS IX_MaskinTools_MaskNo ON MaskinTools (MaskNo, TNo);
CREATE INDEX IF NOT EXISTS IX_PalettTools_Palett ON PalettTools (Palett, MaskNo, TNo);
