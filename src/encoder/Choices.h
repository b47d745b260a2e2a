#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace quenlix {

// Choices the user makes from a fixed set. Each is numbered where it is shown and kept: the
// position of its item in a drop-down list or of its button in a radio group, the integer stored
// in the settings, the byte of the conversion parameters. The enumerations keep those numbers;
// CodeOf and ChoiceOf cross between the two forms, so that no rule reads a bare number as a
// choice. ChoiceCount(Choice{}) tells how many choices there are (codes 0 to count - 1).

// The number that shows and stores `choice`.
template <typename Choice>
constexpr int CodeOf(Choice choice) {
    return static_cast<int>(choice);
}

// The choice that `code` (a position or a stored number) stands for; nullopt for a code that
// names none, such as -1 for a list without a selection or a stored number out of the set.
template <typename Choice>
constexpr std::optional<Choice> ChoiceOf(int code) {
    if (code < 0 || code >= ChoiceCount(Choice{})) return std::nullopt;
    return static_cast<Choice>(code);
}

// The device types, as the device type buttons number them and "DeviceType" stores them: 1
// "Media Player", 2 "Mobile Phone", 3 "Pocket Computer", 4 "Game Console"; NoDeviceType while
// none is chosen.
inline constexpr int NoDeviceType = 0;
inline constexpr int DeviceTypeCount = 4;
constexpr bool IsDeviceType(int number) {
    return number >= 1 && number <= DeviceTypeCount;
}

// The quality levels, in the order of the quality lists, of the levels of a device model and of
// the stored settings.
enum class TQualityLevel : std::uint8_t { Best = 0, Good = 1, Medium = 2, Low = 3 };
inline constexpr int QualityLevelCount = 4;
inline constexpr std::array<const char*, QualityLevelCount> QualityLevelNames = {"Best", "Good",
                                                                                 "Medium", "Low"};
constexpr int ChoiceCount(TQualityLevel) {
    return QualityLevelCount;
}

// How the picture goes into the target frame.
enum class TZoomMode : std::uint8_t {
    FitToScreen = 0,  // keep the aspect ratio, add bands
    FullScreen = 1,   // stretch to the frame
};
inline constexpr std::array<const char*, 2> ZoomModeNames = {"Fit to Screen", "Full Screen"};
constexpr int ChoiceCount(TZoomMode) {
    return static_cast<int>(ZoomModeNames.size());
}

// The target frame: the model's own size, or one the user types.
enum class TResolutionType : std::uint8_t { Original = 0, Custom = 1 };
constexpr int ChoiceCount(TResolutionType) {
    return 2;
}

// The volume: unchanged, or a level the user types.
enum class TVolumeChoice : std::uint8_t { Original = 0, Custom = 1 };
// The volume level an "Original" volume shows and passes on, in percent.
inline constexpr char OriginalVolumeText[] = "100";
constexpr int ChoiceCount(TVolumeChoice) {
    return 2;
}

// What becomes of a destination file that exists already.
enum class TOverwriteMode : std::uint8_t {
    Ask = 0,
    Replace = 1,
    Skip = 2,
    NewName = 3,  // "No, generate new name"
};
constexpr int ChoiceCount(TOverwriteMode) {
    return 4;
}

// Where the outputs go.
enum class TDestinationMode : std::uint8_t {
    BesideSource = 0,       // each output in its source's folder
    DestinationFolder = 1,  // all outputs in one folder
};
constexpr int ChoiceCount(TDestinationMode) {
    return 2;
}

}  // namespace quenlix
