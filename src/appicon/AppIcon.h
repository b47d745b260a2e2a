#pragma once

#include <QIcon>
#include <QImage>

namespace quenlix {

// The desktop id of the converter: the desktop entry, the icon, the AppStream metadata and the
// window's application id all carry this name.
inline constexpr char kDesktopId[] = "org.quenlix.Quenlix";

// The application's icon drawn at `size` x `size` pixels: a dark tile, a strip of film, the play
// sign and a small player (the picture of packaging/org.quenlix.Quenlix.svg).
QImage DrawAppIcon(int size);

// The icon at the sizes the desktop asks for (16 to 256), for the windows of both programs.
QIcon AppIcon();

}  // namespace quenlix
