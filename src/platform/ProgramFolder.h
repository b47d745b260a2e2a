#pragma once

#include <QString>

namespace quenlix {

// The folder of the running executable as /proc/self/exe names it (links followed, so a link
// on the PATH to an installed program gives the installed folder), ending in '/'. Everything found
// "beside the program" (the encoder, the device files and their pictures, the skins folder,
// preview.m3u) is relative to it.
QString programFolder();

// Tests point the program folder at a prepared folder; an empty text restores the default.
void setProgramFolder(const QString& folder);

// Whether `folder` is an installed copy's program folder, which the program never writes to: it
// is not owned by the user running the program (an install by root run by anyone, or an install
// by another user), or it lies under a system prefix (/usr, /opt), where even root running the
// program must not leave files behind that the package manager does not know.
bool IsInstalledCopy(const QString& folder);

// programFolder() + "encoder/encoder".
QString encoderPath();

}  // namespace quenlix
