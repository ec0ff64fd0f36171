@echo off
rem build-installer.cmd [--codepage N] STUB OUTPUT (FOLDER ^| FILE...)
rem
rem Builds an installer on Windows. With tarvo.exe beside STUB, this is
rem "tarvo.exe build --stub STUB --no-uninstaller --codepage N OUTPUT ...",
rem which asks for no rights and packs every file in one run; the same
rem bytes as tarvo on Linux. Without it, the steps below:
rem First tarvo-check.exe (beside STUB)
rem checks the payload and makes the files the installer is to get (the
rem script with CR LF line ends and in code page N, default 1252, its
rem [CopyFolder] commands expanded; the terms text likewise; a setup.jpg
rem banner as setup.bmp); its errors stop the build before anything is
rem written, and so do two entry names equal ignoring case. Then it copies
rem STUB (TarvoSetup.exe) to OUTPUT and runs the stub's pack mode once per
rem entry to append it to OUTPUT (a running program's own file cannot be
rem opened for writing), in the order the check gives: a FOLDER's files by
rem name, then the files below its subfolders that the script installs;
rem FILEs in the order given. Stops at the first file that could not be
rem added, with its message and exit code 1; a half-built OUTPUT is deleted.
rem Prints a summary: entries, bytes in, bytes stored. An OUTPUT that is the
rem STUB itself is refused.
rem
rem Branding: when the entries include setup.dat, tarvo-brand.exe (beside
rem STUB) first gives the copy the author's version resource ("[Project
rem Name]", "[Display Version]", "[Publisher]") and, with setup.ico among the
rem entries, its icon, with the same bytes as tools/build-installer, before
rem anything is packed.
rem
rem A path of an entry is only ever read through the variables FILE and
rem ENTRY, whose expansions are never parsed again: percent signs,
rem exclamation marks, carets, ampersands and parentheses in names stay as
rem they are. No path is passed as an argument of "call", which would
rem expand it twice.
setlocal EnableExtensions DisableDelayedExpansion
set "CODEPAGE=1252"
if not "%~1"=="--codepage" goto arguments
set "CODEPAGE=%~2"
shift
shift
:arguments
if "%~3"=="" goto usage
set "STUB=%~f1"
set "OUTPUT=%~f2"
set "CHECK=%~dp1tarvo-check.exe"
set "TARVO=%~dp1tarvo.exe"
if not exist "%STUB%" (
  echo build-installer: stub "%STUB%" does not exist 1>&2
  exit /b 1
)
if /i "%STUB%"=="%OUTPUT%" (
  echo build-installer: the output "%OUTPUT%" is the stub itself 1>&2
  exit /b 1
)
if exist "%TARVO%" goto inputs
if not exist "%CHECK%" (
  echo build-installer: no tarvo-check.exe beside the stub "%STUB%" 1>&2
  exit /b 1
)
:inputs
set "ERRBASE=%TEMP%\build-installer-%RANDOM%"
set "STAGE=%ERRBASE%-stage"
rem The inputs, each in double quotes, so that & ( ) ^ in them stay text.
set "INPUTS="
shift
shift
:nextinput
if "%~1"=="" goto check
set INPUTS=%INPUTS% "%~f1"
shift
goto nextinput

:check
if exist "%TARVO%" goto tarvo
rem The check: errors stop here, before OUTPUT exists.
"%CHECK%" --codepage %CODEPAGE% --stage "%STAGE%" %INPUTS%
if errorlevel 1 (
  echo build-installer: the payload was not packed 1>&2
  goto cleanup
)
del "%OUTPUT%" 2>nul
copy /y /b "%STUB%" "%OUTPUT%" >nul
if not exist "%OUTPUT%" (
  echo build-installer: cannot write "%OUTPUT%" 1>&2
  goto cleanup
)
call :brand
if errorlevel 1 goto failed
for %%S in ("%OUTPUT%") do set /a STUBSIZE=%%~zS
set /a COUNT=0
set /a BYTESIN=0
rem pack.list: "entry name|path of the file" per entry, in packing order.
for /f "usebackq eol=| tokens=1,* delims=|" %%A in ("%STAGE%\pack.list") do (
  set "ENTRY=%%A"
  set "FILE=%%B"
  call :pack
  if errorlevel 1 goto failed
)
goto summary

:brand
set "BRANDSCRIPT="
set "BRANDICON="
for %%T in ("%STUB%") do set "BRAND=%%~dpTtarvo-brand.exe"
for /f "usebackq eol=| tokens=1,* delims=|" %%A in ("%STAGE%\pack.list") do (
  if /i "%%A"=="setup.dat" set "BRANDSCRIPT=%%B"
  if /i "%%A"=="setup.ico" set "BRANDICON=%%B"
)
if not defined BRANDSCRIPT exit /b 0
if not exist "%BRAND%" (
  echo build-installer: no tarvo-brand.exe beside the stub; "%OUTPUT%" keeps the stub's version resource 1>&2
  exit /b 0
)
if defined BRANDICON (
  "%BRAND%" "%OUTPUT%" "%BRANDSCRIPT%" "%BRANDICON%"
) else (
  "%BRAND%" "%OUTPUT%" "%BRANDSCRIPT%"
)
if errorlevel 1 (
  echo build-installer: could not brand "%OUTPUT%" 1>&2
  exit /b 1
)
exit /b 0

:pack
rem Pack mode reports failures on the standard error stream and by its exit
rem code; <Silent> keeps message boxes away from an unattended build. An
rem entry named other than its file (a path below a subfolder) gets its name
rem from <packas>. Each run writes its own error file: a finished run's file
rem may still be held for a moment.
for %%N in ("%FILE%") do set "NAME=%%~nxN"
set "ERRFILE=%ERRBASE%-%COUNT%.txt"
if "%NAME%"=="%ENTRY%" (
  "%STUB%" ^<packthis^>"%FILE%" ^<packto^>"%OUTPUT%" ^<Silent^> 2>"%ERRFILE%"
) else (
  "%STUB%" ^<packthis^>"%FILE%" ^<packto^>"%OUTPUT%" ^<packas^>"%ENTRY%" ^<Silent^> 2>"%ERRFILE%"
)
if errorlevel 1 (
  echo build-installer: could not add "%FILE%": 1>&2
  type "%ERRFILE%" 1>&2
  del "%ERRFILE%" 2>nul
  exit /b 1
)
del "%ERRFILE%" 2>nul
set /a COUNT+=1
for %%S in ("%FILE%") do set /a BYTESIN+=%%~zS
exit /b 0

:summary
for %%S in ("%OUTPUT%") do set /a FINALSIZE=%%~zS
rem Stub without an archive: data + one 112-byte record per entry + 20.
set /a STORED=FINALSIZE-STUBSIZE-112*COUNT-20
echo built %OUTPUT%: entries %COUNT%, bytes in %BYTESIN%, bytes stored %STORED%
rmdir /s /q "%STAGE%" 2>nul
exit /b 0

:failed
del "%OUTPUT%" 2>nul
:cleanup
rmdir /s /q "%STAGE%" 2>nul
exit /b 1

:tarvo
rem tarvo.exe does every step itself and writes OUTPUT only when all succeeded.
"%TARVO%" build --stub "%STUB%" --no-uninstaller --codepage %CODEPAGE% "%OUTPUT%" %INPUTS%
if errorlevel 1 exit /b 1
exit /b 0

:usage
echo usage: build-installer.cmd [--codepage N] STUB OUTPUT (FOLDER ^| FILE...) 1>&2
exit /b 2
