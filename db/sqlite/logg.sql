-- Production log database for SQLite. Date-times are stored as text "YYYY-MM-DD HH:MM:SS"; GetDate() is
-- registered by the supervisor on every connection.

CREATE TABLE IF NOT EXISTS Logg (
  Dato DATETIME,
  Material TEXT,
  Operasjon TEXT,
  SerieNr TEXT,
  Ordre TEXT,
  EndringsNr TEXT,
  DokumentVer TEXT,
  DokumentNr TEXT,
  Workcenter TEXT,
  Capacity TEXT,
  LoennsNr TEXT
);

