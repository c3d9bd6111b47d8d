#!/usr/bin/env python3
"""Writes the program's sounds into data/sounds as 16-bit mono WAVE files: short sine tones with soft
edges, made here rather than taken from anywhere. Run: make-sounds.py <folder>."""
import math
import struct
import sys
import wave

RATE = 22050


def tone(parts):
    """parts: (frequency in Hz or 0 for a pause, seconds, volume 0..1) in order."""
    samples = []
    for frequency, seconds, volume in parts:
        count = int(RATE * seconds)
        edge = max(1, min(count // 4, int(RATE * 0.004)))
        for i in range(count):
            ramp = min(1.0, i / edge, (count - 1 - i) / edge)
            value = math.sin(2 * math.pi * frequency * i / RATE) if frequency else 0.0
            samples.append(int(32767 * volume * ramp * value))
    return samples


SOUNDS = {
    "SoundClick": [(2200, 0.018, 0.5)],
    "SoundBeep": [(1000, 0.15, 0.6)],
    "SoundPreBeep": [(1400, 0.08, 0.6), (0, 0.06, 0), (1400, 0.08, 0.6)],
    "SoundDisengage": [(880, 0.15, 0.7), (0, 0.03, 0), (660, 0.15, 0.7), (0, 0.03, 0), (440, 0.3, 0.7)],
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "data/sounds"
    for name, parts in SOUNDS.items():
        with wave.open(f"{folder}/{name}.wav", "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(RATE)
            out.writeframes(b"".join(struct.pack("<h", s) for s in tone(parts)))


if __name__ == "__main__":
    main()
