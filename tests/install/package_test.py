#!/usr/bin/env python3
"""The Debian package built from the existing build tree (no second build), looked into.

  package_test.py BUILD_DIR SOURCE_DIR

cpack -G DEB into a temporary folder; dpkg-deb --info and --contents must show the package's
name, section, dependencies (computed from the binaries, plus libavcodec-extra and the
libraries the encoder loads itself: libavfilter, libass), maintainer
scripts and files; lintian must report no error and nothing about the copyright file. The
licence is the GNU GPL 3 or later everywhere it is stated: the copyright file (machine-readable,
DEP-5), the AppStream metadata and LICENSE at the source's root (Debian's GPL-3 text). The
removal script must end at once and start nothing when there is no user's display.
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

FAILURES = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        FAILURES.append(what)
    return condition


def stanzas(text):
    """The paragraphs of a Debian control-style file, each as {field: value}; a value's
    continuation lines are kept, joined by newlines."""
    paragraphs = []
    for block in text.strip().split("\n\n"):
        fields, key = {}, None
        for line in block.splitlines():
            if line.startswith((" ", "\t")) and key:
                fields[key] += "\n" + line.strip()
            elif ":" in line:
                key, _, value = line.partition(":")
                key = key.strip()
                fields[key] = value.strip()
        paragraphs.append(fields)
    return paragraphs


def check_licence(deb, source):
    copyright_text = subprocess.run(
        "dpkg-deb --fsys-tarfile '%s' | tar -xO ./usr/share/doc/quenlix/copyright" % deb,
        shell=True, capture_output=True, text=True).stdout
    paragraphs = stanzas(copyright_text)
    header = paragraphs[0] if paragraphs else {}
    check(header.get("Format") ==
          "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
          "the copyright file is machine-readable (DEP-5): %s" % header.get("Format"))
    files = [p for p in paragraphs if p.get("Files") == "*"]
    check(len(files) == 1 and files[0].get("License") == "GPL-3+",
          "every file of the package is under GPL-3+: %s" % files)
    texts = [p["License"] for p in paragraphs if "Files" not in p and "License" in p
             and p["License"].startswith("GPL-3+\n")]
    check(len(texts) == 1 and "either version 3 of the License, or" in texts[0] and
          "/usr/share/common-licenses/GPL-3" in texts[0],
          "the GPL-3+ notice is given, with the path of the whole text on Debian")
    check("proprietary" not in copyright_text.lower(), "the copyright file says no proprietary")

    metainfo = subprocess.run(
        "dpkg-deb --fsys-tarfile '%s' | tar -xO "
        "./usr/share/metainfo/org.quenlix.Quenlix.metainfo.xml" % deb,
        shell=True, capture_output=True, text=True).stdout
    licence = ET.fromstring(metainfo).findtext("project_license") if metainfo else None
    check(licence == "GPL-3.0-or-later", "AppStream project_license: %s" % licence)

    ours = b""
    if os.path.exists(os.path.join(source, "LICENSE")):
        with open(os.path.join(source, "LICENSE"), "rb") as f:
            ours = f.read()
    with open("/usr/share/common-licenses/GPL-3", "rb") as f:
        gpl = f.read()
    check(ours == gpl, "LICENSE at the root is the GNU GPL 3 text")


def main():
    build = os.path.abspath(sys.argv[1])
    source = os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="quenlix-package-")
    try:
        run(build, work, source)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    return 0


def run(build, work, source):
    # The build tree's install step packs what is built (the install does not depend on "all").
    result = subprocess.run(["cpack", "-G", "DEB", "--config",
                             os.path.join(build, "CPackConfig.cmake"), "-B", work],
                            capture_output=True, text=True)
    print(result.stdout[-3000:], result.stderr[-3000:])
    debs = glob.glob(os.path.join(work, "quenlix_*.deb"))
    if not check(result.returncode == 0 and len(debs) == 1, "cpack -G DEB makes one package"):
        return
    deb = debs[0]
    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                          text=True).stdout.strip()
    check(os.path.basename(deb) == "quenlix_2.07.12.29_%s.deb" % arch,
          "named quenlix_<version>_<arch>.deb: " + os.path.basename(deb))

    info = subprocess.run(["dpkg-deb", "--info", deb], capture_output=True, text=True).stdout
    print(info)
    fields = {}
    for line in info.splitlines():
        if line.startswith(" ") and ":" in line and not line.startswith("  "):
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
    check(fields.get("Package") == "quenlix", "Package: quenlix")
    check(fields.get("Section") == "video", "Section: video")
    depends = [d.strip().split(" ")[0] for d in fields.get("Depends", "").split(",")]
    # libavfilter and libass: the encoder loads them itself, where dpkg-shlibdeps cannot see them.
    for needed in ("libavcodec-extra", "libqt6widgets6", "libqt6core6", "libavformat59",
                   "libavfilter", "libass9"):
        check(any(d == needed or d.startswith(needed) for d in depends),
              "depends on " + needed)
    for script in ("postinst", "prerm", "postrm"):
        check(" %s" % script in info, "maintainer script " + script)

    contents = subprocess.run(["dpkg-deb", "--contents", deb], capture_output=True,
                              text=True).stdout
    names = [line.split()[5] if len(line.split()) > 5 else "" for line in contents.splitlines()]
    for expected in ("./usr/lib/quenlix/marvessa", "./usr/lib/quenlix/valendro",
                     "./usr/lib/quenlix/quenlix", "./usr/share/man/man1/quenlix.1.gz",
                     "./usr/lib/quenlix/encoder/encoder", "./usr/lib/quenlix/MediaPlayer.dat",
                     "./usr/share/applications/org.quenlix.Quenlix.desktop",
                     "./usr/share/icons/hicolor/scalable/apps/org.quenlix.Quenlix.svg",
                     "./usr/share/icons/hicolor/256x256/apps/org.quenlix.Quenlix.png",
                     "./usr/share/metainfo/org.quenlix.Quenlix.metainfo.xml",
                     "./usr/share/doc/quenlix/copyright", "./usr/share/doc/quenlix/changelog.gz"):
        check(expected in names, "contains " + expected)
    for program in ("marvessa", "quenlix"):
        check("./usr/bin/%s -> ../lib/quenlix/%s" % (program, program) in contents,
              "usr/bin/%s links to the program folder" % program)
    check(not any(n.endswith(".m3u") or "/tests/" in n for n in names),
          "no play list and no test program in the package")

    lintian = subprocess.run(["lintian", "--no-tag-display-limit", deb],
                             capture_output=True, text=True)
    print("lintian:\n" + lintian.stdout + lintian.stderr)
    errors = [line for line in lintian.stdout.splitlines() if line.startswith("E:")]
    check(not errors, "lintian reports no error")
    about_copyright = [line for line in lintian.stdout.splitlines()
                       if "copyright" in line or "license" in line or "licence" in line]
    check(not about_copyright, "lintian says nothing about the copyright: %s" % about_copyright)
    check_licence(deb, source)

    # The removal script offers nothing without a display, and never fails.
    control = os.path.join(work, "control")
    subprocess.run(["dpkg-deb", "--control", deb, control], check=True)
    before = set(glob.glob("/tmp/quenlix-feedback.*"))
    for label, extra in (("no display", {}),
                         ("a display named but not there", {"DISPLAY": ":97", "SUDO_UID": "1000"}),
                         ("unattended", {"DISPLAY": ":0", "SUDO_UID": "1000",
                                         "DEBIAN_FRONTEND": "noninteractive"})):
        env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin"}
        env.update(extra)
        done = subprocess.run([os.path.join(control, "prerm"), "remove"], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        check(done.returncode == 0 and set(glob.glob("/tmp/quenlix-feedback.*")) == before,
              "prerm remove with %s: status 0, nothing started" % label)


if __name__ == "__main__":
    sys.exit(main())
