/*
 * Builds the program's closing line when no platform starts: advice about DISPLAY and
 * WAYLAND_DISPLAY when QT_QPA_PLATFORM is unset or empty, otherwise its quoted value and the names
 * Available.
 */
#include "PlatformLine.h"

#include "TerminalText.h"

std::string NoPlatformLine(std::string_view Requested, const std::vector<std::string>& Available) {
    if (Requested.empty()) {
        return "no display could be opened: neither DISPLAY nor WAYLAND_DISPLAY leads to a "
               "running display server that accepts the connection; set one of them to one that "
               "does";
    }
    // Names are joined with ", ", so {"wayland", "xcb"} becomes "wayland, xcb"; an empty list is
    // shown as "none".
    std::string available;
    for (const std::string& name : Available) {
        available += (available.empty() ? "" : ", ") + name;
    }
    return "QT_QPA_PLATFORM is " + QuotedForTerminal(Requested) +
           ", and no platform it names could start; the platforms available are " +
           (available.empty() ? std::string("none") : available) +
           ": set it to one of them that reaches a running display server (xcb through DISPLAY, "
           "wayland through WAYLAND_DISPLAY), or unset it to let Qt choose";
}
