-- Cell database for SQLite. Date-times are stored as text "YYYY-MM-DD HH:MM:SS"; GetDate() is
-- registered by the supervisor on every connection.

CREATE TABLE IF NOT EXISTS Palett (
  Palett INTEGER NOT NULL,
  BufferNaa INTEGER,
  BufferTil INTEGER,
  Fikstur INTEGER,
  Individ INTEGER,
  Status INTEGER,
  MaskNo INTEGER,
  Ordre TEXT,
  Operasjon TEXT,
  Material TEXT,
  SerieNr TEXT,
  Strekkode INTEGER,
  Batch TEXT,
  DokumentNr TEXT,
  DokumentVer TEXT,
  DokumentNavn TEXT,
  FilNavn TEXT,
  Fil TEXT,
  Side INTEGER,
  Nummer INTEGER,
  Innlagt DATETIME,
  Liggetid REAL,
  MaskineringStart DATETIME,
  MaskineringSlutt DATETIME,
  Maskineringstid REAL,
  PlanlagtMaskineringstid REAL,
  Maskintid REAL,
  Spindeltid REAL,
  Aksetid REAL,
  Stopp INTEGER,
  Prioritet INTEGER,
  SenesteStart DATETIME,
  Kommentar TEXT,
  Dato DATETIME,
  PalettID INTEGER,
  DockLock INTEGER,
  Support INTEGER,
  ToolManko INTEGER,
  Data1 TEXT,
  Data2 TEXT,
  Data3 TEXT,
  Data4 TEXT,
  Data5 TEXT,
  PRIMARY KEY (Palett)
);

CREATE TABLE IF NOT EXISTS PalettOperasjoner (
  Palett INTEGER,
  Side INTEGER,
  Nummer INTEGER,
  Operasjon INTEGER
);

CREATE TABLE IF NOT EXISTS AlternativeMaskiner (
  Palett INTEGER,
  Side INTEGER,
  Nummer INTEGER,
  MaskNo INTEGER,
  WorkCenter INTEGER,
  Operasjon INTEGER,
  SekvensNr TEXT,
  FilNavn TEXT,
  Fil TEXT,
  SenesteStart DATETIME,
  Maskineringstid REAL,
  Klar INTEGER
);

CREATE TABLE IF NOT EXISTS PalettSide (
  Palett INTEGER NOT NULL,
  Side INTEGER NOT NULL,
  Status INTEGER,
  SerieNr TEXT,
  PRIMARY KEY (Palett, Side)
);

CREATE TABLE IF NOT EXISTS PalettTools (
  Palett INTEGER,
  Side INTEGER,
  Nummer INTEGER,
  MaskNo INTEGER,
  TNo INTEGER,
  Vekslinger INTEGER,
  Tid REAL
);

CREATE TABLE IF NOT EXISTS Buffer (
  Buffer INTEGER NOT NULL,
  Aktiv INTEGER,
  Status INTEGER,
  Navn TEXT,
  MaskNo INTEGER,
  PRIMARY KEY (Buffer)
);

CREATE TABLE IF NOT EXISTS Maskiner (
  MaskNo INTEGER NOT NULL,
  WorkCenter INTEGER,
  Modus INTEGER,
  ToolsOK INTEGER,
  SnartFerdig INTEGER,
  Status INTEGER,
  TransportStatus TEXT,
  PRIMARY KEY (MaskNo)
);

CREATE TABLE IF NOT EXISTS MaskinTools (
  MaskNo INTEGER,
  TNo INTEGER,
  DuploNo INTEGER,
  Vekslinger INTEGER,
  Tid REAL,
  InterntTNo INTEGER,
  BehovVekslinger INTEGER,
  BehovTid REAL
);

CREATE TABLE IF NOT EXISTS MaskinTid (
  MaskNo INTEGER,
  Start DATETIME,
  Slutt DATETIME,
  Tid REAL,
  Driftsstatus TEXT,
  Beskrivelse TEXT,
  Spesifikasjon TEXT
);

CREATE TABLE IF NOT EXISTS MaskinTilstand (
  MaskNo INTEGER,
  Modus INTEGER,
  Status INTEGER,
  Start DATETIME,
  Slutt DATETIME,
  Tid REAL
);

CREATE TABLE IF NOT EXISTS AktiveMeldinger (
  MaskNo INTEGER,
  Melding TEXT,
  Dato DATETIME,
  Slett INTEGER
);

CREATE TABLE IF NOT EXISTS DriftsMelding (
  MaskNo INTEGER,
  Dato DATETIME,
  Feil INTEGER,
  Melding TEXT
);

CREATE TABLE IF NOT EXISTS Produsert (
  MaskNo INTEGER,
  MaskineringSlutt DATETIME,
  MaskineringStart DATETIME,
  Maskineringstid REAL,
  PlanlagtMaskineringstid REAL,
  Liggetid REAL,
  Material TEXT,
  Ordre TEXT,
  Operasjon TEXT,
  SerieNr TEXT,
  Stopp INTEGER,
  Maskintid REAL,
  Spindeltid REAL,
  Aksetid REAL
);

CREATE TABLE IF NOT EXISTS Operators (
  Navn TEXT,
  Mobil TEXT,
  EMail TEXT
);


-- The statistics sum MaskinTid and MaskinTilstand per group over a range of days. These
-- indexes hold every column those sums read, in the order they group by, so that even a
-- year of periods is summed from the index alone, without sorting the rows.
CREATE INDEX IF NOT EXISTS IX_MaskinTid_Statistikk ON MaskinTid (Driftsstatus, Beskrivelse, Spesifikasjon, Start, MaskNo, Tid);
CREATE INDEX IF NOT EXISTS IX_MaskinTilstand_Statistikk ON MaskinTilstand (Modus, Status, Start, MaskNo, Tid);

-- OEE per shift finds a machine's periods that overlap a range by their end (those still
-- open have none), and its parts by when they ended, so that a day's figures read that
-- day's rows and not the machine's whole history.
CREATE INDEX IF NOT EXISTS IX_MaskinTid_Slutt ON MaskinTid (MaskNo, Driftsstatus, Slutt);
CREATE INDEX IF NOT EXISTS IX_MaskinTilstand_Slutt ON MaskinTilstand (MaskNo, Status, Slutt);
CREATE INDEX IF NOT EXISTS IX_Produsert_Slutt ON Produsert (MaskNo, MaskineringSlutt, Material, Operasjon, Maskineringstid, Stopp);

-- The tool needs of a machine: its inventory rows and the tool rows of the listed pallets.
CREATE INDEX IF NOT EXISTS IX_MaskinTools_MaskNo ON MaskinTools (MaskNo, TNo);
CREATE INDEX IF NOT EXISTS IX_PalettTools_Palett ON PalettTools (Palett, MaskNo, TNo);
