#pragma once

// The platform's start and the platform's end as this program's process meets them.
//
// A platform that cannot start (there is no display server it can reach, or the one it reaches
// refuses it) is Qt's fatal message: it aborts the process, leaving a core, with the advice to
// reinstall the program, after warnings that say what it tried. So while the platform starts its
// messages are held back: if it starts they are passed on as they came, in order; if it cannot,
// they are dropped and the process ends at once with exit code 1 and one line that says what to
// set, as it ends with 1 when a display goes away later. What other libraries print past Qt
// stays (an X server's reason for refusing the connection, printed by the X library, says why,
// which the line cannot); the line comes last.

#include <QApplication>
#include <functional>
#include <memory>

// Makes the platform's application; the default makes a QApplication of Argc and Argv.
using TMakePlatform = std::function<std::unique_ptr<QApplication>(int& Argc, char** Argv)>;
// Reads fontconfig's configuration and font caches; the default is FcInit.
using TReadFonts = std::function<void()>;

// Runs on the GUI thread. Starts the platform with its messages held as above, while ReadFonts
// runs on a thread of its own beside it; that thread has ended by the time this returns.
std::unique_ptr<QApplication> StartPlatform(int& Argc, char** Argv, const TMakePlatform& Make = {},
                                            const TReadFonts& ReadFonts = {});

// Qt's Wayland platform ends the process by itself when the compositor goes away: it says so,
// from whichever of its threads noticed first (often two of them, each once), then calls
// _exit(1), which runs no exit handler. Its message is the one moment the program has: from
// WatchForLostCompositor on, there the platform's words are passed on, the program's own line
// (SayTheDisplayIsGone) follows, and the process ends with the status the platform would have
// given it; a second thread's report of the same loss never comes after that line. Only on
// Wayland (OnWayland); each call replaces the watch of the one before.
void WatchForLostCompositor(bool OnWayland);
// Messages go where they went before the watch.
void StopWatchingForLostCompositor();

// The program's last word when the display server goes away while it runs, however the platform
// learns of it.
void SayTheDisplayIsGone();
