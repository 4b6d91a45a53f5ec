#!/usr/bin/env python3
"""Binds every character of a text that the X keyboard map lacks to a free
key code of its own, for good. xdotool would otherwise bind each such
character to one spare key code just before pressing it and take it back
right after: an app that reads the new map late, as a busy one does, then
reads another character or none. Usage: bind_keysyms.py TEXT (on $DISPLAY)."""
import ctypes
import sys

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


def keysym(character):
    code = ord(character)
    return code if code < 0x100 else 0x01000000 + code


def main():
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("bind_keysyms: no X display")
    low, high = ctypes.c_int(), ctypes.c_int()
    x11.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
    count = high.value - low.value + 1
    per_code = ctypes.c_int()
    table = x11.XGetKeyboardMapping(display, low.value, count, ctypes.byref(per_code))
    width = per_code.value
    rows = [[table[row * width + column] for column in range(width)] for row in range(count)]
    x11.XFree(table)
    bound = {symbol for row in rows for symbol in row}
    free = [low.value + row for row in range(count) if not any(rows[row])]
    for character in dict.fromkeys(sys.argv[1]):
        symbol = keysym(character)
        if symbol in bound or ord(character) < 0x80:
            continue
        if not free:
            sys.exit("bind_keysyms: no free key code left for " + character)
        symbols = (ctypes.c_ulong * width)(*([symbol] * width))
        x11.XChangeKeyboardMapping(display, free.pop(), width, symbols, 1)
        bound.add(symbol)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


main()
