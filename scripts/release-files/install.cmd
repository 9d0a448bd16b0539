@echo off
rem Installs vrex from this unpacked archive for the current user, without administrator rights
rem (vrex replaces its own executable when it updates, so the folder must stay the user's):
rem   %LOCALAPPDATA%\Programs\vrex\vrex.exe
rem   %LOCALAPPDATA%\Programs\vrex\vrex.ps1   (PowerShell completion, loaded from the profile)
rem and adds that folder to the user's Path (HKCU\Environment) when it is not there yet.
rem
rem   install.cmd              install
rem   install.cmd /uninstall   remove vrex.exe, its folder and the Path entry
rem
rem The Path value is read and written with reg as REG_EXPAND_SZ, so the entries that name other
rem variables (%USERPROFILE%\bin) stay as they are, and a long Path is never cut short.
rem Messages that name the folder stay outside parenthesised blocks: it may hold parentheses.
rem Delayed expansion stays off, as it would eat a "!" of the Path value.
rem Started by a double click, the script has a console window of its own, which closes when it
rem ends: then it waits for a key first, so that its messages can be read.
setlocal DisableDelayedExpansion
set "here=%~dp0"
call :own_window "%~f0"
call :main %*
set "status=%errorlevel%"
if defined own_window call :wait_for_key
exit /b %status%

:main
if not defined LOCALAPPDATA goto no_localappdata
set "dir=%LOCALAPPDATA%\Programs\vrex"

if /i "%~1"=="/uninstall" goto uninstall
if "%~1"=="" goto install
echo usage: install.cmd [/uninstall] 1>&2
exit /b 2

:no_localappdata
echo install.cmd: LOCALAPPDATA is not set 1>&2
exit /b 1

:install
if not exist "%here%vrex.exe" goto no_exe
if not exist "%dir%\" mkdir "%dir%"
if not exist "%dir%\" goto no_folder
rem Under a temporary name first: a vrex.exe that is running stays whole.
copy /y /b "%here%vrex.exe" "%dir%\vrex.exe.new" >nul
if errorlevel 1 goto copy_failed
move /y "%dir%\vrex.exe.new" "%dir%\vrex.exe" >nul
if errorlevel 1 goto copy_failed
echo vrex installed as "%dir%\vrex.exe"
rem Written anew rather than copied: a copy would keep the zip's download mark, and PowerShell
rem would refuse to load it.
if exist "%here%vrex.ps1" type "%here%vrex.ps1" >"%dir%\vrex.ps1"
if exist "%dir%\vrex.ps1" echo For completion in PowerShell, add this line to your profile, notepad $PROFILE:
if exist "%dir%\vrex.ps1" echo   . "$env:LOCALAPPDATA\Programs\vrex\vrex.ps1"

call :read_path
rem "call set" expands the folder's name into the search text first.
set "probe=;%userpath%;"
call set "rest=%%probe:;%dir%;=;%%"
if not "%rest%"=="%probe%" goto already_in_path
call set "rest=%%probe:;%dir%\;=;%%"
if not "%rest%"=="%probe%" goto already_in_path
set "newpath=%dir%"
if defined userpath set "newpath=%userpath%;%dir%"
if defined userpath if "%userpath:~-1%"==";" set "newpath=%userpath%%dir%"
reg add HKCU\Environment /v Path /t REG_EXPAND_SZ /d "%newpath%" /f <nul >nul
if errorlevel 1 goto path_not_written
call :announce
echo Added "%dir%" to your Path. Open a new console to use vrex.
exit /b 0

:already_in_path
echo "%dir%" is already in your Path. Open a new console to use vrex.
exit /b 0

:no_exe
echo install.cmd: vrex.exe is not beside install.cmd 1>&2
exit /b 1

:no_folder
echo install.cmd: could not make "%dir%" 1>&2
exit /b 1

:copy_failed
if exist "%dir%\vrex.exe.new" del /f /q "%dir%\vrex.exe.new"
echo install.cmd: could not copy vrex.exe to "%dir%" (is vrex running?) 1>&2
exit /b 1

:path_not_written
echo install.cmd: could not write your Path 1>&2
exit /b 1

:uninstall
if exist "%dir%\vrex.exe" del /f /q "%dir%\vrex.exe"
if exist "%dir%\vrex.exe" goto in_use
if exist "%dir%\" rmdir /s /q "%dir%"
if exist "%dir%\" goto folder_stays

call :read_path
if not defined userpath goto uninstalled
rem Every entry of the folder goes, with or without a final backslash; the rest stays as it was.
set "newpath=;%userpath%;"
:remove_entries
set "previous=%newpath%"
call set "newpath=%%newpath:;%dir%;=;%%"
call set "newpath=%%newpath:;%dir%\;=;%%"
rem Two entries in a row share the ";" between them: the second goes in the next round.
if not "%newpath%"=="%previous%" goto remove_entries
set "newpath=%newpath:~1,-1%"
if "%newpath%"=="%userpath%" goto uninstalled
if "%newpath%"=="" goto delete_path
rem Backslashes before the closing quotation mark would escape it: each of them is doubled.
set "arg=%newpath%"
set "tail=%newpath%"
:double_backslash
if not "%tail:~-1%"=="\" goto backslashes_doubled
set "arg=%arg%\"
set "tail=%tail:~0,-1%"
goto double_backslash
:backslashes_doubled
reg add HKCU\Environment /v Path /t %pathtype% /d "%arg%" /f <nul >nul
if errorlevel 1 goto path_not_written
goto path_written
:delete_path
reg delete HKCU\Environment /v Path /f <nul >nul
if errorlevel 1 goto path_not_written
:path_written
call :announce
echo Removed "%dir%" from your Path.

:uninstalled
echo vrex uninstalled
exit /b 0

:in_use
echo install.cmd: could not remove "%dir%\vrex.exe" (is vrex running?) 1>&2
exit /b 1

:folder_stays
echo install.cmd: could not remove "%dir%" 1>&2
exit /b 1

rem Sets userpath to the user's Path value as stored (variables not expanded) and pathtype to its
rem type; userpath stays undefined when there is none.
:read_path
set "userpath="
set "pathtype=REG_EXPAND_SZ"
for /f "tokens=1,2,*" %%A in ('reg query HKCU\Environment /v Path 2^>nul') do (
  if /i "%%A"=="Path" (
    set "pathtype=%%B"
    set "userpath=%%C"
  )
)
exit /b 0

rem Tells running programs that the environment changed, so that a console opened from the
rem desktop sees the new Path (reg, unlike setx, does not tell them). Without PowerShell, a new
rem sign-in does.
:announce
powershell -NoProfile -NonInteractive -Command "[Environment]::SetEnvironmentVariable('VREX_INSTALL_NOTICE','1','User');[Environment]::SetEnvironmentVariable('VREX_INSTALL_NOTICE',$null,'User')" >nul 2>&1
exit /b 0

rem Sets own_window when cmd.exe was started for this script alone, as a double click starts it
rem (cmd.exe /c ""<the script's full path>" "); from a console, cmdcmdline is the console's own.
rem The command line is searched in a file: written with delayed expansion and searched by find,
rem its quotes, parentheses and "&" are never parsed as a command. System32's find, not another
rem one on the Path.
:own_window
set "own_window="
set "cmdline_file=%TEMP%\vrex-install-cmdline-%RANDOM%.txt"
setlocal EnableDelayedExpansion
> "%cmdline_file%" echo(!cmdcmdline!
endlocal
"%SystemRoot%\System32\find.exe" "%~1" "%cmdline_file%" >nul 2>&1
if not errorlevel 1 set "own_window=1"
del /f /q "%cmdline_file%" >nul 2>&1
exit /b 0

:wait_for_key
echo.
echo Press a key to close this window.
pause >nul
exit /b 0
