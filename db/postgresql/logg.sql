-- Production log database for PostgreSQL. Run with DateStyle ISO, DMY. GetDate() and Round(float, int)
-- stand in for the SQL Server functions the statements use.

CREATE OR REPLACE FUNCTION GetDate() RETURNS timestamp AS 'SELECT localtimestamp(0)' LANGUAGE sql;
CREATE OR REPLACE FUNCTION Round(double precision, integer) RETURNS double precision AS 'SELECT round($1::numeric, $2)::double precision' LANGUAGE sql IMMUTABLE;

CREATE TABLE IF NOT EXISTS Logg (
  Dato timestamp(0),
  Material text,
  Operasjon text,
  SerieNr text,
  Ordre text,
  EndringsNr text,
  DokumentVer text,
  DokumentNr text,
  Workcenter text,
  Capacity text,
  LoennsNr text
);

