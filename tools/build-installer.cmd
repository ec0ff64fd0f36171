@echo off
rem build-installer.cmd STUB OUTPUT (FOLDER ^| FILE...)
rem
rem Builds an installer on Windows: copies STUB (TarvoSetup.exe) to OUTPUT,
rem then runs the stub's pack mode once per file to append it to OUTPUT (a
rem running program's own file cannot be opened for writing), in the order
rem given (a FOLDER packs the files directly inside it, in the order
rem dir /on lists them). Stops at the first file that could not be added, with its message
rem and exit code 1; a half-built OUTPUT is deleted. Prints a summary:
rem entries, bytes in, bytes stored.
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

if not "%~4"=="" goto files
if not exist "%~3\" goto files
for /f "delims=" %%F in ('dir /b /a-d /on "%~3"') do (
  call :pack "%~f3\%%F"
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
call :pack "%~f1"
if errorlevel 1 goto failed
shift
goto nextfile

:pack
rem Pack mode reports failures on the standard error stream and by its exit
rem code; <Silent> keeps message boxes away from an unattended build. Each
rem run writes its own error file: a finished run's file may still be held
rem for a moment.
set "ERRFILE=%ERRBASE%-%COUNT%.txt"
"%STUB%" ^<packthis^>"%~1" ^<packto^>"%OUTPUT%" ^<Silent^> 2>"%ERRFILE%"
if errorlevel 1 (
  echo build-installer: could not add "%~1": 1>&2
  type "%ERRFILE%" 1>&2
  del "%ERRFILE%" 2>nul
  exit /b 1
)
del "%ERRFILE%" 2>nul
set /a COUNT+=1
set /a BYTESIN+=%~z1
exit /b 0

:summary
for %%S in ("%OUTPUT%") do set /a FINALSIZE=%%~zS
rem Stub without an archive: data + one 112-byte record per entry + 20.
set /a STORED=FINALSIZE-STUBSIZE-112*COUNT-20
echo built %OUTPUT%: entries %COUNT%, bytes in %BYTESIN%, bytes stored %STORED%
exit /b 0

:failed
del "%OUTPUT%" 2>nul
exit /b 1

:usage
echo usage: build-installer.cmd STUB OUTPUT (FOLDER ^| FILE...) 1>&2
exit /b 2
