#include "StandardDescriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void OpenClosedStandardDescriptors(const char* Null) {
    for (int standard = 0; standard <= 2; ++standard) {
        if (fcntl(standard, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // Those below are open by now, so the lowest free number is this one.
        int opened = open(Null, O_RDWR | O_NOCTTY);
        if (opened < 0) {
            opened = open("/", O_RDONLY | O_DIRECTORY);
        }
        if (opened >= 0 && opened != standard) {
            dup2(opened, standard);
            close(opened);
        }
    }
}
