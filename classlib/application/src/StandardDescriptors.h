#pragma once

// A program may be started with standard input, output or error closed (by a launcher, a cron
// job, a script that ran `2>&-`). The next descriptor the process opens then takes that number:
// the display connection becomes standard error, and a line meant for standard error, anyone's,
// goes into the connection and wrecks it. Each of 0, 1 and 2 that is closed is opened on Null,
// which swallows writes and reads as empty; where Null cannot be opened (a chroot without
// /dev), on the root folder, which refuses reads and writes alike. Either way the number is
// taken and nothing of the process's own is ever written through it. Runs before anything else
// of the process opens a descriptor.
void OpenClosedStandardDescriptors(const char* Null = "/dev/null");
