-- Production log database for SQL Server.

IF OBJECT_ID('Logg') IS NULL CREATE TABLE Logg (
  Dato datetime,
  Material nvarchar(255),
  Operasjon nvarchar(255),
  SerieNr nvarchar(255),
  Ordre nvarchar(255),
  EndringsNr nvarchar(255),
  DokumentVer nvarchar(255),
  DokumentNr nvarchar(255),
  Workcenter nvarchar(255),
  Capacity nvarchar(255),
  LoennsNr nvarchar(255)
);

