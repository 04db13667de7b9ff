#!/usr/bin/env python3
"""What a test under wine does on the Linux side, where links are made.

    linuxside.py link TARGET LINK DONE     makes LINK, a symbolic link to TARGET
    linuxside.py make ROOT ENTRY... DONE   makes the folder ROOT and in it each
                                           ENTRY: "name/" a folder, "name" a file
                                           (names that wine would take for one)
    linuxside.py fifo PATH DONE            makes a FIFO at PATH
    linuxside.py socket PATH DONE          makes a Unix socket at PATH
    linuxside.py remove PATH DONE          removes PATH as rm -rf does (links
                                           are not followed)
    linuxside.py swap KIND FOLDER TARGET CONTROL DONE
        waits (inotify on CONTROL) until the file CONTROL/go appears, then
        swaps FOLDER for a link to TARGET: KIND "exchange" in one step
        (renameat2 RENAME_EXCHANGE with a link made beside it), "rename" as
        a rename out of the way (to FOLDER.moved) and then a link, "away" as
        that rename alone (TARGET is not used)
    linuxside.py swap-on-open KIND FOLDER TARGET WATCHED NAME CONTROL DONE
        the same, but as an attacker would: as soon as inotify reports that
        NAME in the folder WATCHED was opened, while the walk goes on
        (KIND "file": makes and removes the file FOLDER/late for 20 ms,
        and makes it last)
Every command ends by creating the file DONE, which the test waits for;
swap creates CONTROL/ready first, once it watches.
"""
import ctypes
import os
import shutil
import socket
import struct
import sys
import time

IN_OPEN = 0x20
IN_CREATE = 0x100
IN_MOVED_TO = 0x80
RENAME_EXCHANGE = 2
AT_FDCWD = -100

libc = ctypes.CDLL(None, use_errno=True)


def check(result):
    if result < 0:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error))
    return result


def touch(path, text=""):
    with open(path + ".part", "w") as f:
        f.write(text)
    os.rename(path + ".part", path)


def wait_for(control, name, watched=None, mask=IN_CREATE | IN_MOVED_TO):
    """Returns once CONTROL/NAME exists, or once NAME in WATCHED was opened."""
    fd = check(libc.inotify_init1(os.O_CLOEXEC))
    check(libc.inotify_add_watch(fd, os.fsencode(watched or control), mask))
    touch(os.path.join(control, "ready"))
    try:
        while watched or not os.path.exists(os.path.join(control, name)):
            buffer = os.read(fd, 4096)
            offset = 0
            while offset < len(buffer):
                _, _, _, length = struct.unpack_from("iIII", buffer, offset)
                event = buffer[offset + 16 : offset + 16 + length].rstrip(b"\0")
                offset += 16 + length
                if watched and event == os.fsencode(name):
                    return
    finally:
        os.close(fd)


def swap(kind, folder, target):
    if kind == "exchange":
        link = folder + ".swap"
        os.symlink(target, link)
        check(libc.renameat2(AT_FDCWD, os.fsencode(link), AT_FDCWD, os.fsencode(folder), RENAME_EXCHANGE))
    elif kind == "rename":
        os.rename(folder, folder + ".moved")
        os.symlink(target, folder)
    elif kind == "away":
        os.rename(folder, folder + ".moved")
    elif kind == "file":
        # Made and removed again for a while, so that the folder is empty
        # now and then, and made at the end.
        late = os.path.join(folder, "late")
        end = time.monotonic() + 0.02
        while time.monotonic() < end:
            open(late, "w").close()
            os.unlink(late)
        open(late, "w").close()
    else:
        raise ValueError(kind)


def main(argv):
    command, arguments = argv[1], argv[2:-1]
    done = argv[-1]
    status = "ok"
    try:
        if command == "link":
            os.symlink(arguments[0], arguments[1])
        elif command == "make":
            os.makedirs(arguments[0], exist_ok=True)
            for entry in arguments[1:]:
                path = os.path.join(arguments[0], entry)
                if entry.endswith("/"):
                    os.mkdir(path)
                else:
                    open(path, "w").close()
        elif command == "fifo":
            os.mkfifo(arguments[0])
        elif command == "socket":
            with socket.socket(socket.AF_UNIX) as unix:
                unix.bind(arguments[0])
        elif command == "remove":
            if os.path.islink(arguments[0]) or not os.path.isdir(arguments[0]):
                os.remove(arguments[0])
            else:
                shutil.rmtree(arguments[0])
        elif command == "swap":
            kind, folder, target, control = arguments
            wait_for(control, "go")
            swap(kind, folder, target)
        elif command == "swap-on-open":
            kind, folder, target, watched, name, control = arguments
            wait_for(control, name, watched, IN_OPEN)
            swap(kind, folder, target)
        else:
            raise ValueError(command)
    except (OSError, ValueError) as error:
        status = "failed: %s" % error
    touch(done, status)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
