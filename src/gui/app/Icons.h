// The program's icons: the device states and the program itself are our own (Qt resources);
// commands take the desktop's icon theme where it has the meaning, ours where it has nothing.
#pragma once

#include <QIcon>

#include <cstdint>

namespace orvane::gui {

// The icon of an image index (0 New Device, 1 on-line, 2 busy, 3 cannot connect, 4 off-line).
QIcon DeviceStateIcon(int image);
// An icon by its number (137, 131, 133, ... and 128, the program's).
QIcon IconByNumber(uint32_t number);
// The icon of a toolbar or menu command; a null icon for a command that has none.
QIcon CommandIcon(uint32_t command);
// Picks an icon theme when the desktop names none.
void ChooseIconTheme();

}  // namespace orvane::gui
