#!/usr/bin/env bash
# Fails when the converter's code reads a choice as a bare number: a `case 2:` label, or one of
# the choices (overwrite and destination modes, zoom mode, resolution type, volume choice,
# quality levels, the device type; as fields of the run's parameters, positions of the device
# side's lists and buttons, or stored settings) compared with a number. The choices are
# enumerations and named numbers (src/encoder/Choices.h) that keep their stored numbers; CodeOf
# and ChoiceOf cross between a choice and its number. The converter's programs and libraries are
# src/; the encoder program (transcoder/) holds none of these choices and reads the codes of the
# streams it writes (NAL types, levels), numbers by nature, so it is not checked.
# An optional argument names another tree to check (the default: this one).
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

choice='(OverwriteMode|DestinationMode|ZoomMode|ResolutionType|VideoQuality|AudioQuality'
choice+='|OverwriteChoice|ZoomIndex|VolumeSelect|CheckOverwrites|AudioVolume|Zoom|Resolution'
choice+='|Overwrite|VideoLevel|AudioLevel|mode|[a-z]*Mode|quality|[a-z]*Quality'
choice+='|type|deviceType_?|[A-Za-z]*DeviceType)'
compare='(==|!=|<=|>=|<|>)'
number='-?[0-9]+\b'
# The choice before the number (its accessor's call included), or after it.
pattern="\\b${choice}(\\(\\))?\\s*${compare}\\s*${number}"
pattern+="|${number}\\s*${compare}\\s*[A-Za-z_.>()-]*\\b${choice}\\b"

found=$(
    {
        grep -rnE "$pattern" src --include='*.cpp' --include='*.h' || true
        grep -rnE 'case\s+-?[0-9]+\s*:' src --include='*.cpp' --include='*.h' || true
    } |
        # The stream's own codec level of a measured output is a number, not a quality level.
        grep -vE '^src/conversion/DeviceCheck\.cpp:.*\bm\.VideoLevel\b' || true
)
if [ -n "$found" ]; then
    echo "A choice is read as a bare number; use its enumeration (src/encoder/Choices.h):"
    echo "$found"
    exit 1
fi
echo "No choice is read as a bare number"
