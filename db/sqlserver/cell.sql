-- Cell database for SQL Server.

IF OBJECT_ID('Palett') IS NULL CREATE TABLE Palett (
  Palett int NOT NULL,
  BufferNaa int,
  BufferTil int,
  Fikstur int,
  Individ int,
  Status int,
  MaskNo int,
  Ordre nvarchar(255),
  Operasjon nvarchar(255),
  Material nvarchar(255),
  SerieNr nvarchar(255),
  Strekkode int,
  Batch nvarchar(255),
  DokumentNr nvarchar(255),
  DokumentVer nvarchar(255),
  DokumentNavn nvarchar(255),
  FilNavn nvarchar(255),
  Fil nvarchar(max),
  Side int,
  Nummer int,
  Innlagt datetime,
  Liggetid float,
  MaskineringStart datetime,
  MaskineringSlutt datetime,
  Maskineringstid float,
  PlanlagtMaskineringstid float,
  Maskintid float,
  Spindeltid float,
  Aksetid float,
  Stopp int,
  Prioritet int,
  SenesteStart datetime,
  Kommentar nvarchar(255),
  Dato datetime,
  PalettID int,
  DockLock int,
  Support int,
  ToolManko int,
  Data1 nvarchar(255),
  Data2 nvarchar(255),
  Data3 nvarchar(255),
  Data4 nvarchar(255),
  Data5 nvarchar(255),
  PRIMARY KEY (Palett)
);

IF OBJECT_ID('PalettOperasjoner') IS NULL CREATE TABLE PalettOperasjoner (
  Palett int,
  Side int,
  Nummer int,
  Operasjon int
);

IF OBJECT_ID('AlternativeMaskiner') IS NULL CREATE TABLE AlternativeMaskiner (
  Palett int,
  Side int,
  Nummer int,
  MaskNo int,
  WorkCenter int,
  Operasjon int,
  SekvensNr nvarchar(255),
  FilNavn nvarchar(255),
  Fil nvarchar(max),
  SenesteStart datetime,
  Maskineringstid float,
  Klar int
);

IF OBJECT_ID('PalettSide') IS NULL CREATE TABLE PalettSide (
  Palett int NOT NULL,
  Side int NOT NULL,
  Status int,
  SerieNr nvarchar(255),
  PRIMARY KEY (Palett, Side)
);

IF OBJECT_ID('PalettTools') IS NULL CREATE TABLE PalettTools (
  Palett int,
  Side int,
  Nummer int,
  MaskNo int,
  TNo int,
  Vekslinger int,
  Tid float
);

IF OBJECT_ID('Buffer') IS NULL CREATE TABLE Buffer (
  Buffer int NOT NULL,
  Aktiv int,
  Status int,
  Navn nvarchar(255),
  MaskNo int,
  PRIMARY KEY (Buffer)
);

IF OBJECT_ID('Maskiner') IS NULL CREATE TABLE Maskiner (
  MaskNo int NOT NULL,
  WorkCenter int,
  Modus int,
  ToolsOK int,
  SnartFerdig int,
  Status int,
  TransportStatus nvarchar(255),
  PRIMARY KEY (MaskNo)
);

IF OBJECT_ID('MaskinTools') IS NULL CREATE TABLE MaskinTools (
  MaskNo int,
  TNo int,
  DuploNo int,
  Vekslinger int,
  Tid float,
  InterntTNo int,
  BehovVekslinger int,
  BehovTid float
);

IF OBJECT_ID('MaskinTid') IS NULL CREATE TABLE MaskinTid (
  MaskNo int,
  Start datetime,
  Slutt datetime,
  Tid float,
  Driftsstatus nvarchar(255),
  Beskrivelse nvarchar(255),
  Spesifikasjon nvarchar(255)
);

IF OBJECT_ID('MaskinTilstand') IS NULL CREATE TABLE MaskinTilstand (
  MaskNo int,
  Modus int,
  Status int,
  Start datetime,
  Slutt datetime,
  Tid float
);

IF OBJECT_ID('AktiveMeldinger') IS NULL CREATE TABLE AktiveMeldinger (
  MaskNo int,
  Melding nvarchar(255),
  Dato datetime,
  Slett int
);

IF OBJECT_ID('DriftsMelding') IS NULL CREATE TABLE DriftsMelding (
  MaskNo int,
  Dato datetime,
  Feil int,
  Melding nvarchar(255)
);

IF OBJECT_ID('Produsert') IS NULL CREATE TABLE Produsert (
  MaskNo int,
  MaskineringSlutt datetime,
  MaskineringStart datetime,
  Maskineringstid float,
  PlanlagtMaskineringstid float,
  Liggetid float,
  Material nvarchar(255),
  Ordre nvarchar(255),
  Operasjon nvarchar(255),
  SerieNr nvarchar(255),
  Stopp int,
  Maskintid float,
  Spindeltid float,
  Aksetid float
);

IF OBJECT_ID('Operators') IS NULL CREATE TABLE Operators (
  Navn nvarchar(255),
  Mobil nvarchar(255),
  EMail nvarchar(255)
);


-- The statistics sum MaskinTid and MaskinTilstand over a range of days of one machine or
-- of all; the included columns let the sums be read from the index alone.
IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = 'IX_MaskinTid_Statistikk') CREATE INDEX IX_MaskinTid_Statistikk ON MaskinTid (Start, MaskNo) INCLUDE (Driftsstatus, Beskrivelse, Spesifikasjon, Tid);
IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = 'IX_MaskinTilstand_Statistikk') CREATE INDEX IX_MaskinTilstand_Statistikk ON MaskinTilstand (Start, MaskNo) INCLUDE (Modus, Status, Tid);

-- OEE per shift finds a machine's periods that overlap a range by their end (those still
-- open have none), and its parts by when they ended, so that a day's figures read that
-- day's rows and not the machine's whole history.
IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = 'IX_MaskinTid_Slutt') CREATE INDEX IX_MaskinTid_Slutt ON MaskinTid (MaskNo, Driftsstatus, Slutt);
IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = 'IX_MaskinTilstand_Slutt') CREATE INDEX IX_MaskinTilstand_Slutt ON MaskinTilstand (MaskNo, Status, Slutt);
IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = 'IX_Produsert_Slutt') CREATE INDEX IX_Produsert_Slutt ON Produsert (MaskNo, MaskineringSlutt) INCLUDE (Material, Operasjon, Maskineringstid, Stopp);

-- The tool needs of a machine: its inventory rows and the tool rows of the listed pallets.
IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = 'IX_MaskinTools_MaskNo') CREATE INDEX IX_MaskinTools_MaskNo ON MaskinTools (MaskNo, TNo);
IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = 'IX_PalettTools_Palett') CREATE INDEX IX_PalettTools_Palett ON PalettTools (Palett, MaskNo, TNo);
