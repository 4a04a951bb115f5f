@echo off
rem The window on the simulated adapter, with the sample image: click Connect, then Send File.
cd /d "%~dp0sample"
start "" "%~dp0t728k-upl.exe" --driver sim
