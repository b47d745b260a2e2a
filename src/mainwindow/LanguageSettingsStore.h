#pragma once

#include "encoder/Languages.h"

namespace quenlix {

// The remembered "Preferred language" and "Burn in subtitles" settings, at the top of the
// user's settings beside "DeviceType" (they hold for every device type): "PreferredLanguage" the
// normal codes separated by commas ("eng,fra"; stored empty: no preference), "BurnInSubtitles" a
// normal code or empty. Reads never fail: nothing stored gives the desktop's languages and no
// burning in; codes that name no language are left out.
TLanguageSettings ReadLanguageSettings();
void WriteLanguageSettings(const TLanguageSettings& settings);

}  // namespace quenlix
