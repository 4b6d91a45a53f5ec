#!/usr/bin/env python3
"""Reads the performance trace the app wrote during a road (its log, with
VORAZO_PERFORMANCE_TRACE=1) and prints the road's figures beside the
targets they are held to: python3 trace_figures.py app.log"""
import re
import sys

TRACE = re.compile(r"\[ZezoVeze\] (\S+) (?:sinceLoadMs|elapsedUs)=(\d+)")
FIGURES = [
    ("start to the first frame of home", "ms", "under 400 ms to the first frame (start-up benchmark)"),
    ("opening a set to its first painted page", "ms", "under 500 ms into a warm workspace, 300 ms for a first page from warm caches"),
    ("pen-down to the first overlay paint of a stroke", "ms", "under 2 ms per live-stroke frame, within one 16 ms frame"),
    ("release of an extraction to its bar", "ms", "under 16 ms (extraction benchmark)"),
    ("a rating to the next card", "ms", "under 100 ms for one answer (review session benchmark)"),
]
# Every road that traces starts, opens a set and writes; only some extract
# or review.
REQUIRED = 3


def sessions(lines):
    """The trace of each start of the app, in order."""
    found = []
    for line in lines:
        if "[ZezoVeze] enabled=" in line:
            found.append([])
        match = TRACE.search(line)
        if match and found:
            found[-1].append((match.group(1), int(match.group(2))))
    return found


def figures_of(session):
    first_frame, openings, pen, extraction_bars, next_cards = [], [], [], [], []
    opened_at = None
    for name, value in session:
        if name == "startup.first_frame":
            first_frame.append(value)
        elif name == "studySet.open":
            opened_at = value
        elif name == "document.first_page_painted" and opened_at is not None:
            openings.append(value - opened_at)
            opened_at = None
        elif name == "pen.first_overlay_paint":
            pen.append(value / 1000)
        elif name == "extraction.release_to_bar":
            extraction_bars.append(value / 1000)
        elif name == "review.rating_to_next_card":
            next_cards.append(value / 1000)
    return first_frame, openings, pen, extraction_bars, next_cards


def main():
    with open(sys.argv[1], encoding="utf-8", errors="replace") as log:
        found = [[] for _ in FIGURES]
        for session in sessions(log):
            for figure, values in zip(found, figures_of(session)):
                figure.extend(values)
    missing = False
    for index, ((what, unit, target), values) in enumerate(zip(FIGURES, found)):
        shown = ", ".join(f"{value:.1f}" for value in values) or "none"
        print(f"{what}: {shown} {unit} (target: {target})")
        missing = missing or (index < REQUIRED and not values)
    sys.exit(1 if missing else 0)


main()
