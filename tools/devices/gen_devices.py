#!/usr/bin/env python3
"""Writes the four device files (data/<Type>.dat) and the list of pictures to draw
(tools/devices/pictures.tsv) from the compact table tools/devices/devices.txt.

Usage: gen_devices.py [--table FILE] [--data DIR] [--pictures FILE]

The table is checked before anything is written: known encoder names only, frame sizes the
codec can make and no larger than 1920x1200, rates that fall from Best to Low, a video bit rate
on every level, the limits of AMR-NB, WMA, FLV and PSP audio, names unique within a
manufacturer, a picture of its own for every model, and enough models and manufacturers per file.
Every model names the limits of its device (see LIMITS below), and they must agree with the rest:
a profile and level the video codec has, a level that holds the largest picture at the highest
frame rate and the highest bit rate, a frame inside the largest picture, and levels whose rates
and sound stay inside the limits (the video bit rate within what the encoder's rate control
keeps to, kMaxRateShare of the device's maximum).
"""

import argparse
import os
import re
import sys
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

DEVICE_FILES = ["MediaPlayer", "MobilePhone", "PocketComputer", "GameConsole"]
LEVELS = ["Best", "Good", "Medium", "Low"]
VIDEO_CODECS = {"libx264", "libx265", "mpeg4", "h263", "wmv2", "flv", "mjpeg"}
AUDIO_CODECS = {"aac", "libmp3lame", "wmav2", "libopencore_amrnb", "pcm_s16le", "adpcm_ima_wav"}
FORMATS = {"mp4", "3gp", "3g2", "psp", "ipod", "mov", "asf", "avi", "flv", "matroska"}
H263_SIZES = {(128, 96), (176, 144), (352, 288)}
# The largest frame: devices that play 2160p all get 1080p at Best.
MAX_FRAME = (1920, 1200)
KINDS = {
    # tall devices
    "classic-player": "tall", "nano-player": "tall", "touch-player": "tall",
    "smartphone": "tall", "candybar": "tall", "slider": "tall", "flip": "tall",
    "qwerty": "tall", "pda": "tall", "retro-handheld": "tall", "dual-screen": "tall",
    # wide devices
    "wide-player": "wide", "psp": "wide", "tablet": "wide", "tv-box": "wide",
    "tv-stick": "wide", "pc-handheld": "wide", "hybrid": "wide",
    # square devices
    "home-console": "square", "puck": "square",
}
PICTURE_SIZES = {  # shape -> flag -> (width, height)
    "tall": {"": (96, 150), "large": (180, 280), "small": (40, 56)},
    "wide": {"": (160, 100), "large": (300, 188), "small": (56, 36)},
    "square": {"": (128, 128), "large": (240, 240), "small": (52, 52)},
}
# The share of a device's highest video bit rate that the encoder's rate control is given (with
# the rest as its buffer), so that no second of the output holds more than the device takes: the
# levels' video bit rates stay within it.
MAX_RATE_SHARE = 0.75

# Per video encoder: its codec's profiles, each with its levels as (name, largest picture in
# macroblocks or, for HEVC, luma samples, macroblocks or samples per second, highest bit rate in
# kbit/s, or None for the second and third where the level does not limit them). "none" stands
# for a codec without profiles or levels.
H264_LEVELS = [("1", 99, 1485, 64), ("1.1", 396, 3000, 192), ("1.2", 396, 6000, 384),
               ("1.3", 396, 11880, 768), ("2", 396, 11880, 2000), ("2.1", 792, 19800, 4000),
               ("2.2", 1620, 20250, 4000), ("3.0", 1620, 40500, 10000),
               ("3.1", 3600, 108000, 14000), ("3.2", 5120, 216000, 20000),
               ("4.0", 8192, 245760, 20000), ("4.1", 8192, 245760, 50000),
               ("4.2", 8704, 522240, 50000), ("5.0", 22080, 589824, 135000),
               ("5.1", 36864, 983040, 240000), ("5.2", 36864, 2073600, 240000)]
HEVC_LEVELS = [("3", 552960, 16588800, 6000), ("3.1", 983040, 33177600, 10000),
               ("4", 2228224, 66846720, 12000), ("4.1", 2228224, 133693440, 20000),
               ("5", 8912896, 267386880, 25000), ("5.1", 8912896, 534773760, 40000),
               ("5.2", 8912896, 1069547520, 60000)]
MPEG4_SIMPLE_LEVELS = [("0", 99, 1485, 64), ("0b", 99, 1485, 128), ("1", 99, 1485, 64),
                       ("2", 396, 5940, 128), ("3", 396, 11880, 384), ("4a", 1200, 36000, 4000),
                       ("5", 1620, 40500, 8000), ("6", 3600, 108000, 12000)]
MPEG4_ADVANCED_SIMPLE_LEVELS = [("0", 99, 2970, 128), ("1", 99, 2970, 128),
                                ("2", 396, 5940, 384), ("3", 396, 11880, 768),
                                ("3b", 396, 11880, 1500), ("4", 792, 23760, 3000),
                                ("5", 1620, 48600, 8000)]
H263_LEVELS = [("10", 99, 1485, 64), ("20", 396, 5940, 128), ("30", 396, 11880, 384),
               ("40", 396, 11880, 2048), ("45", 99, 1485, 128)]
PROFILES = {
    # High takes a quarter more bit rate than Baseline and Main at every level.
    "libx264": {"baseline": (H264_LEVELS, 1.0), "main": (H264_LEVELS, 1.0),
                "high": (H264_LEVELS, 1.25)},
    "libx265": {"main": (HEVC_LEVELS, 1.0)},
    "mpeg4": {"simple": (MPEG4_SIMPLE_LEVELS, 1.0),
              "advanced-simple": (MPEG4_ADVANCED_SIMPLE_LEVELS, 1.0)},
    "h263": {"baseline": (H263_LEVELS, 1.0)},
    "mjpeg": {"baseline": (None, 1.0)},
    "wmv2": {"none": (None, 1.0)},
    "flv": {"none": (None, 1.0)},
}
# The sampling rates each sound encoder makes.
SOUND_RATES = {
    "aac": {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000},
    "libmp3lame": {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000},
    "wmav2": {8000, 11025, 16000, 22050, 32000, 44100, 48000},
    "libopencore_amrnb": {8000},
    "pcm_s16le": {8000, 11025, 16000, 22050, 32000, 44100, 48000},
    "adpcm_ima_wav": {8000, 11025, 16000, 22050, 32000, 44100, 48000},
}
# The from-source caps of the converter by level (frames per second, sampling rate in Hz,
# channels).
FRAME_RATE_CAPS = [30, 15, 8, 4]
SAMPLING_CAPS = [22050, 8000, 8000, 8000]
CHANNEL_CAPS = [2, 1, 1, 1]

MIN_MODELS_PER_FILE = 30
MIN_MAKERS_PER_FILE = 8
MIN_MODELS = 150


class TableError(Exception):
    pass


def slug(text):
    # "+" is part of a model's name ("Fuze+"), so it is spelt out rather than dropped.
    return re.sub(r"[^A-Za-z0-9]+", "-", text.replace("+", " Plus ")).strip("-")


def parse_number(text, where):
    try:
        return float(text)
    except ValueError:
        raise TableError(f"{where}: '{text}' is not a number")


def parse_levels(text, where):
    levels = [part.split() for part in text.split("|")]
    if len(levels) != 4 or any(len(level) != 5 for level in levels):
        raise TableError(f"{where}: a level set has four levels of five values each")
    result = []
    for level in levels:
        values = ["" if value == "-" else value for value in level]
        for value in values[:4]:
            if value:
                parse_number(value, where)
        if values[4] and not values[4].isdigit():
            raise TableError(f"{where}: channels must be a whole number or '-'")
        result.append(dict(zip(["vbr", "fps", "abr", "sr", "ch"], values)))
    for key in ["vbr", "fps", "abr", "sr", "ch"]:
        given = [float(level[key]) for level in result if level[key]]
        if any(later > earlier for earlier, later in zip(given, given[1:])):
            raise TableError(f"{where}: {key} must not rise from Best to Low")
    for key in ["vbr", "abr"]:
        best, low = result[0][key], result[3][key]
        if best and low and not float(best) > float(low):
            raise TableError(f"{where}: {key} of Best must be above that of Low")
    return result


def parse_yes_no(text, what, where):
    if text not in ("yes", "no"):
        raise TableError(f"{where}: {what} is yes or no, not '{text}'")
    return text == "yes"


def parse_limits(text, where):
    """SCREEN | TURNS | PROFILE LEVEL | MAXIMUM | KBIT/S | FPS | RATES CHANNELS | SQUARE MOOV SOUND"""
    fields = [field.strip() for field in text.split("|")]
    if len(fields) != 8:
        raise TableError(f"{where}: a limit set has eight fields")
    screen, turns, coding, size, kbps, fps, sound, flags = fields
    if screen not in ("exact", "any"):
        raise TableError(f"{where}: the screen is 'exact' or 'any', not '{screen}'")
    coding_parts = coding.split()
    if len(coding_parts) != 2:
        raise TableError(f"{where}: give the video codec's profile and level")
    if size == "frame":
        maximum = None
    else:
        match = re.fullmatch(r"(\d+)x(\d+)", size)
        if not match:
            raise TableError(f"{where}: the largest picture is WIDTHxHEIGHT or 'frame'")
        maximum = (int(match.group(1)), int(match.group(2)))
    sound_parts = sound.split()
    if len(sound_parts) != 2 or not sound_parts[1].isdigit():
        raise TableError(f"{where}: give the sampling rates and the channels of the sound")
    rates = sound_parts[0].split("/")
    if not all(rate.isdigit() for rate in rates):
        raise TableError(f"{where}: sampling rates are whole numbers separated by '/'")
    flag_parts = flags.split()
    if len(flag_parts) != 3:
        raise TableError(f"{where}: give square pixels, moov first and sound required")
    if not kbps.isdigit() or int(kbps) <= 0:
        raise TableError(f"{where}: the highest video bit rate is a whole number of kbit/s")
    parse_number(fps, where)
    return {
        "screen": screen,
        "turns": parse_yes_no(turns, "turns", where),
        "profile": coding_parts[0],
        "level": coding_parts[1],
        "max": maximum,
        "kbps": int(kbps),
        "fps": fps,
        "rates": [int(rate) for rate in rates],
        "channels": int(sound_parts[1]),
        "square": parse_yes_no(flag_parts[0], "square pixels", where),
        "moov": parse_yes_no(flag_parts[1], "moov first", where),
        "sound": parse_yes_no(flag_parts[2], "sound required", where),
    }


def level_row(levels, name):
    for row in levels:
        if row[0] == name:
            return row
    return None


def check_limits(model, where):
    limits = model["limits"]
    codec = model["video"]
    profiles = PROFILES[codec]
    if limits["profile"] not in profiles:
        raise TableError(f"{where}: {codec} has no profile {limits['profile']}")
    levels, rate_factor = profiles[limits["profile"]]
    width, height = model["width"], model["height"]
    maximum = limits["max"] or (width, height)
    if width > maximum[0] or height > maximum[1]:
        raise TableError(f"{where}: the frame {width}x{height} is larger than the device's "
                         f"largest picture {maximum[0]}x{maximum[1]}")
    fps = float(limits["fps"])
    if levels is None:
        if limits["level"] != "none":
            raise TableError(f"{where}: {codec} has no levels: write 'none'")
    else:
        row = level_row(levels, limits["level"])
        if row is None:
            raise TableError(f"{where}: {codec} {limits['profile']} has no level "
                             f"{limits['level']}")
        _, frame_limit, rate_limit, kbps_limit = row
        if codec == "libx265":
            frame_size = maximum[0] * maximum[1]
        else:
            frame_size = ((maximum[0] + 15) // 16) * ((maximum[1] + 15) // 16)
        if frame_size > frame_limit or frame_size * fps > rate_limit * 1.0001:
            raise TableError(f"{where}: level {limits['level']} does not hold "
                             f"{maximum[0]}x{maximum[1]} at {limits['fps']} fps")
        if limits["kbps"] > kbps_limit * rate_factor:
            raise TableError(f"{where}: level {limits['level']} takes at most "
                             f"{int(kbps_limit * rate_factor)} kbit/s")
    if model["audio"] == "libopencore_amrnb" and (limits["rates"] != [8000]
                                                   or limits["channels"] != 1):
        raise TableError(f"{where}: AMR-NB sound is 8000 Hz mono")
    unknown_rates = set(limits["rates"]) - SOUND_RATES[model["audio"]]
    if unknown_rates:
        raise TableError(f"{where}: {model['audio']} makes no {sorted(unknown_rates)} Hz")
    if limits["channels"] not in (1, 2):
        raise TableError(f"{where}: the sound has one or two channels")
    if limits["sound"] and model["format"] == "flv":
        raise TableError(f"{where}: the encoder adds no silent sound to FLV")

    for index, (name, level) in enumerate(zip(LEVELS, model["levels"])):
        at = f"{where} ({name})"
        if float(level["vbr"]) > limits["kbps"] * MAX_RATE_SHARE:
            raise TableError(f"{at}: the video bit rate {level['vbr']} kbit/s is above the "
                             f"{limits['kbps'] * MAX_RATE_SHARE:g} kbit/s the encoder keeps to "
                             f"for a device of {limits['kbps']} kbit/s")
        level_fps = float(level["fps"]) if level["fps"] else FRAME_RATE_CAPS[index]
        if level_fps > fps + 0.001:
            raise TableError(f"{at}: {level_fps:g} fps is above the device's {limits['fps']}")
        rates = limits["rates"]
        sampling = int(level["sr"]) if level["sr"] else SAMPLING_CAPS[index]
        fits = sampling in rates if len(rates) > 1 else sampling <= rates[0]
        if not fits:
            raise TableError(f"{at}: {sampling} Hz is not a rate the device takes")
        channels = int(level["ch"]) if level["ch"] else CHANNEL_CAPS[index]
        if channels > limits["channels"]:
            raise TableError(f"{at}: {channels} channels are more than the device's "
                             f"{limits['channels']}")


def parse_flags(text, allowed, where):
    flags = set(text.split()) if text else set()
    unknown = flags - allowed
    if unknown:
        raise TableError(f"{where}: unknown flags {sorted(unknown)}")
    return flags


def check_model(model, where):
    width, height = model["width"], model["height"]
    if width <= 0 or height <= 0 or width % 2 or height % 2:
        raise TableError(f"{where}: frame size must be even and positive")
    if width > MAX_FRAME[0] or height > MAX_FRAME[1]:
        raise TableError(f"{where}: frame larger than {MAX_FRAME[0]}x{MAX_FRAME[1]}")
    if model["video"] not in VIDEO_CODECS:
        raise TableError(f"{where}: unknown video encoder {model['video']}")
    if model["audio"] not in AUDIO_CODECS:
        raise TableError(f"{where}: unknown audio encoder {model['audio']}")
    if model["format"] not in FORMATS:
        raise TableError(f"{where}: unknown format {model['format']}")
    if model["video"] == "h263" and (width, height) not in H263_SIZES:
        raise TableError(f"{where}: H.263 cannot make {width}x{height}")
    for name, level in zip(LEVELS, model["levels"]):
        at = f"{where} ({name})"
        if not level["vbr"]:
            raise TableError(f"{at}: every level names its video bit rate")
        if model["audio"] == "libopencore_amrnb":
            if level["sr"] != "8000" or level["ch"] != "1" or not level["abr"] \
                    or float(level["abr"]) > 12.2:
                raise TableError(f"{at}: AMR-NB takes 8000 Hz, 1 channel, at most 12.2 kbit/s")
        if model["audio"] == "wmav2" and (not level["abr"] or float(level["abr"]) < 24):
            raise TableError(f"{at}: WMA needs an audio bit rate of at least 24 kbit/s")
        if model["format"] == "flv" and level["sr"] not in {"44100", "22050", "11025"}:
            raise TableError(f"{at}: FLV audio takes 44100, 22050 or 11025 Hz")
        if model["format"] == "psp" and level["sr"] not in {"24000", "48000"}:
            raise TableError(f"{at}: PSP audio takes 24000 or 48000 Hz")


def parse_table(path):
    level_sets = {}
    limit_sets = {}
    files = {name: [] for name in DEVICE_FILES}
    current_file = None
    current_maker = None
    with open(path, encoding="utf-8") as table:
        for number, raw in enumerate(table, 1):
            where = f"{os.path.basename(path)}:{number}"
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("levels "):
                name, _, definition = line[len("levels "):].partition("=")
                level_sets[name.strip()] = parse_levels(definition, where)
            elif line.startswith("limits "):
                name, _, definition = line[len("limits "):].partition("=")
                limit_sets[name.strip()] = parse_limits(definition, where)
            elif line.startswith("file "):
                current_file = line[len("file "):].strip()
                if current_file not in files:
                    raise TableError(f"{where}: unknown device file {current_file}")
                current_maker = None
            elif line.startswith("maker "):
                if current_file is None:
                    raise TableError(f"{where}: maker before any file")
                name, _, flags = line[len("maker "):].partition("|")
                current_maker = {"name": name.strip(), "models": [],
                                 "flags": parse_flags(flags.strip(), {"bmp", "large"}, where)}
                files[current_file].append(current_maker)
            else:
                if current_maker is None:
                    raise TableError(f"{where}: model before any maker")
                fields = [field.strip() for field in line.split("|")]
                if len(fields) not in (6, 7):
                    raise TableError(f"{where}: a model line has six or seven fields")
                name, kind, size, codecs, levels, limits = fields[:6]
                if kind not in KINDS:
                    raise TableError(f"{where}: unknown kind {kind}")
                match = re.fullmatch(r"(\d+)x(\d+)", size)
                if not match:
                    raise TableError(f"{where}: size must be WIDTHxHEIGHT")
                codec_parts = codecs.split()
                if len(codec_parts) != 3:
                    raise TableError(f"{where}: give video encoder, audio encoder and format")
                if levels not in level_sets:
                    raise TableError(f"{where}: unknown level set {levels}")
                if limits not in limit_sets:
                    raise TableError(f"{where}: unknown limit set {limits}")
                model = {
                    "name": name, "kind": kind,
                    "width": int(match.group(1)), "height": int(match.group(2)),
                    "video": codec_parts[0], "audio": codec_parts[1], "format": codec_parts[2],
                    "levels": level_sets[levels],
                    "limits": limit_sets[limits],
                    "flags": parse_flags(fields[6] if len(fields) == 7 else "",
                                         {"bmp", "small", "large"}, where),
                }
                check_model(model, where)
                check_limits(model, where)
                current_maker["models"].append(model)
    return files


def check_files(files):
    total = 0
    for file_name, makers in files.items():
        seen_makers = set()
        for maker in makers:
            if maker["name"] in seen_makers:
                raise TableError(f"{file_name}: manufacturer {maker['name']} listed twice")
            seen_makers.add(maker["name"])
            names = [model["name"] for model in maker["models"]]
            duplicates = {name for name in names if names.count(name) > 1}
            if duplicates:
                raise TableError(f"{file_name}/{maker['name']}: models twice: {duplicates}")
        count = sum(len(maker["models"]) for maker in makers)
        if count < MIN_MODELS_PER_FILE:
            raise TableError(f"{file_name}: {count} models, at least {MIN_MODELS_PER_FILE}")
        if len(makers) < MIN_MAKERS_PER_FILE:
            raise TableError(f"{file_name}: {len(makers)} manufacturers, "
                             f"at least {MIN_MAKERS_PER_FILE}")
        total += count
    if total < MIN_MODELS:
        raise TableError(f"{total} models in all, at least {MIN_MODELS}")


def logo_path(maker):
    return "Logos/%s.%s" % (slug(maker["name"]), "bmp" if "bmp" in maker["flags"] else "jpg")


def image_path(file_name, maker, model):
    return "Devices/%s/%s-%s.%s" % (file_name, slug(maker["name"]), slug(model["name"]),
                                    "bmp" if "bmp" in model["flags"] else "jpg")


def element(indent, name, value):
    return "%s<%s>%s</%s>\n" % ("  " * indent, name, escape(value), name)


def yes_no(value):
    return "yes" if value else "no"


def limits_text(model):
    """The model's Limits element: what the device itself takes."""
    limits = model["limits"]
    maximum = limits["max"] or (model["width"], model["height"])
    out = ["        <Limits>\n"]
    for name, value in [("Screen", limits["screen"]), ("Turns", yes_no(limits["turns"])),
                        ("Profile", limits["profile"]), ("Level", limits["level"]),
                        ("MaxWidth", str(maximum[0])), ("MaxHeight", str(maximum[1])),
                        ("MaxVideoBitRate", str(limits["kbps"])), ("MaxFrameRate", limits["fps"]),
                        ("SoundRates", " ".join(str(rate) for rate in limits["rates"])),
                        ("MaxChannels", str(limits["channels"])),
                        ("SquarePixels", yes_no(limits["square"])),
                        ("MoovFirst", yes_no(limits["moov"])),
                        ("SoundRequired", yes_no(limits["sound"]))]:
        out.append(element(5, name, value))
    out.append("        </Limits>\n")
    return out


def device_file_text(file_name, makers):
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n',
           "<!-- %s: generated by tools/devices/gen_devices.py from tools/devices/devices.txt;"
           " change the table and run the script again. -->\n" % file_name,
           "<Devices>\n"]
    for maker in makers:
        out.append("  <Manufacturer>\n")
        out.append(element(2, "Name", maker["name"]))
        out.append(element(2, "Logo", logo_path(maker)))
        out.append("    <Models>\n")
        for model in maker["models"]:
            out.append("      <Model>\n")
            out.append(element(4, "Name", model["name"]))
            out.append(element(4, "Image", image_path(file_name, maker, model)))
            out.append(element(4, "ResolutionX", str(model["width"])))
            out.append(element(4, "ResolutionY", str(model["height"])))
            out.append(element(4, "VideoCodec", model["video"]))
            out.append(element(4, "AudioCodec", model["audio"]))
            out.append(element(4, "FileFormat", model["format"]))
            out.append("        <Qualities>\n")
            for name, level in zip(LEVELS, model["levels"]):
                out.append("          <%s>\n" % name)
                out.append("            <Video>\n")
                out.append(element(7, "BitRate", level["vbr"]))
                out.append(element(7, "FrameRate", level["fps"]))
                out.append("            </Video>\n")
                out.append("            <Audio>\n")
                out.append(element(7, "BitRate", level["abr"]))
                out.append(element(7, "Sampling", level["sr"]))
                out.append(element(7, "Channels", level["ch"]))
                out.append("            </Audio>\n")
                out.append("          </%s>\n" % name)
            out.append("        </Qualities>\n")
            out.extend(limits_text(model))
            out.append("      </Model>\n")
        out.append("    </Models>\n")
        out.append("  </Manufacturer>\n")
    out.append("</Devices>\n")
    return "".join(out)


def picture_rows(files):
    """One row per picture: path, kind, label, width, height (0: fitted to the label)."""
    rows = {}
    owners = {}
    for file_name, makers in files.items():
        for maker in makers:
            path = logo_path(maker)
            row = (path, "logo", maker["name"], 0, 96 if "large" in maker["flags"] else 40)
            if rows.setdefault(path, row) != row:
                raise TableError(f"logo {path} is wanted with different flags")
            for model in maker["models"]:
                shape = KINDS[model["kind"]]
                size_flag = ("large" if "large" in model["flags"]
                             else "small" if "small" in model["flags"] else "")
                width, height = PICTURE_SIZES[shape][size_flag]
                path = image_path(file_name, maker, model)
                owner = "%s/%s/%s" % (file_name, maker["name"], model["name"])
                if path.lower() in owners:
                    raise TableError(f"{owner} and {owners[path.lower()]} share the picture {path}")
                owners[path.lower()] = owner
                rows[path] = (path, model["kind"], "%s %s" % (maker["name"], model["name"]),
                              width, height)
    return [rows[path] for path in sorted(rows)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--table", default=os.path.join(HERE, "devices.txt"))
    parser.add_argument("--data", default=os.path.join(ROOT, "data"))
    parser.add_argument("--pictures", default=os.path.join(HERE, "pictures.tsv"))
    args = parser.parse_args()
    try:
        files = parse_table(args.table)
        check_files(files)
        rows = picture_rows(files)
    except TableError as error:
        print("gen_devices.py: %s" % error, file=sys.stderr)
        return 1
    for file_name, makers in files.items():
        with open(os.path.join(args.data, file_name + ".dat"), "w", encoding="utf-8",
                  newline="\n") as out:
            out.write(device_file_text(file_name, makers))
        print("%s.dat: %d manufacturers, %d models" % (
            file_name, len(makers), sum(len(maker["models"]) for maker in makers)))
    with open(args.pictures, "w", encoding="utf-8", newline="\n") as out:
        out.write("# path\tkind\tlabel\twidth\theight (written by gen_devices.py)\n")
        for row in rows:
            out.write("\t".join(str(value) for value in row) + "\n")
    print("pictures.tsv: %d pictures" % len(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
