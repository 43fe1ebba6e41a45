; The smallest NSIS installer: the build gives OutFile and Unicode with -X.
Name "EVO sample"
SilentInstall silent
RequestExecutionLevel user
Section
SectionEnd
