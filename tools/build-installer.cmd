@echo off
rem build-installer.cmd STUB OUTPUT (FOLDER ^| FILE...)
rem
rem Builds an installer on Windows: copies STUB (TarvoSetup.exe) to OUTPUT,
rem then runs the stub's pack mode once per file to append it to OUTPUT (a
rem running program's own file cannot be opened for writing), in the order
rem given (a FOLDER packs the files directly inside it, in the order
rem dir /on lists them). Stops at the first file that could not be added, with its message
rem and exit code 1; a half-built OUTPUT is deleted. Prints a summary:
rem entries, bytes in, bytes stored. Two files whose names are equal ignoring
rem case are refused (only the later would be reachable), and so is an OUTPUT
rem that is the STUB itself.
rem
rem A path is only ever read through the variable FILE, whose expansion is
rem never parsed again: percent signs, exclamation marks, carets, ampersands
rem and parentheses in names stay as they are. No path is passed as an
rem argument of "call", which would expand it twice.
setlocal EnableExtensions DisableDelayedExpansion
if "%~3"=="" goto usage
set "STUB=%~f1"
set "OUTPUT=%~f2"
if not exist "%STUB%" (
  echo build-installer: stub "%STUB%" does not exist 1>&2
  exit /b 1
)
if /i "%STUB%"=="%OUTPUT%" (
  echo build-installer: the output "%OUTPUT%" is the stub itself 1>&2
  exit /b 1
)
del "%OUTPUT%" 2>nul
copy /y /b "%STUB%" "%OUTPUT%" >nul
if not exist "%OUTPUT%" (
  echo build-installer: cannot write "%OUTPUT%" 1>&2
  exit /b 1
)
for %%S in ("%OUTPUT%") do set /a STUBSIZE=%%~zS
set /a COUNT=0
set /a BYTESIN=0
set "ERRBASE=%TEMP%\build-installer-%RANDOM%"
rem One empty file per entry name: names are looked up ignoring case there,
rem as the archive compares them.
set "NAMES=%ERRBASE%-names"
rd /s /q "%NAMES%" 2>nul
md "%NAMES%"

if not "%~4"=="" goto files
if not exist "%~3\" goto files
set "FOLDER=%~f3"
for /f "eol=: delims=" %%F in ('dir /b /a-d /on "%~3"') do (
  set "FILE=%FOLDER%\%%F"
  call :pack
  if errorlevel 1 goto failed
)
goto summary

:files
shift
shift
:nextfile
if "%~1"=="" goto summary
if not exist "%~f1" (
  echo build-installer: "%~1" is not a file 1>&2
  goto failed
)
set "FILE=%~f1"
call :pack
if errorlevel 1 goto failed
shift
goto nextfile

:pack
rem The variable FILE holds the path. Pack mode reports failures on the
rem standard error stream and by its exit code; <Silent> keeps message boxes
rem away from an unattended build. Each run writes its own error file: a
rem finished run's file may still be held for a moment.
for %%N in ("%FILE%") do set "NAME=%%~nxN"
if exist "%NAMES%\%NAME%" (
  echo build-installer: two files are named "%NAME%" ^(names are compared ignoring case^) 1>&2
  exit /b 1
)
type nul >"%NAMES%\%NAME%"
set "ERRFILE=%ERRBASE%-%COUNT%.txt"
"%STUB%" ^<packthis^>"%FILE%" ^<packto^>"%OUTPUT%" ^<Silent^> 2>"%ERRFILE%"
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
rd /s /q "%NAMES%" 2>nul
exit /b 0

:failed
del "%OUTPUT%" 2>nul
rd /s /q "%NAMES%" 2>nul
exit /b 1

:usage
echo usage: build-installer.cmd STUB OUTPUT (FOLDER ^| FILE...) 1>&2
exit /b 2
