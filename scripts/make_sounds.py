#!/usr/bin/env python3
"""Synthesises the program's own order-alert sounds and encodes them as MP3.

Every sound is made here from simple tones (no recorded or borrowed audio).
Needs the `lame` encoder. Run from anywhere:

    python3 scripts/make_sounds.py

The MP3 files land in app/assets/sounds/ and are committed, so a build never
needs the encoder.
"""
import math
import os
import struct
import subprocess
import tempfile
import wave

RATE = 44100
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "assets", "sounds")


def note(freq, start, length, amp=0.5, decay=6.0, harmonics=(1.0,), attack=0.005):
    """One struck tone: (start seconds, samples) with an exponential decay."""
    n = int(length * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack) * math.exp(-decay * t)
        v = sum(h * math.sin(2 * math.pi * freq * (k + 1) * t) for k, h in enumerate(harmonics))
        out.append(amp * env * v / sum(harmonics))
    return start, out


def mix(parts, total):
    buf = [0.0] * int(total * RATE)
    for start, samples in parts:
        o = int(start * RATE)
        for i, v in enumerate(samples):
            if o + i < len(buf):
                buf[o + i] += v
    peak = max(1e-9, max(abs(v) for v in buf))
    scale = min(1.0, 0.89 / peak)
    # Short fade-out so no sound ends with a click.
    fade = int(0.02 * RATE)
    for i in range(fade):
        buf[-1 - i] *= i / fade
    return [v * scale for v in buf]


def arpeggio(freqs, step, length, **kw):
    return [note(f, i * step, length, **kw) for i, f in enumerate(freqs)]


C5, D5, E5, F5, G5, A5, B5 = 523.25, 587.33, 659.25, 698.46, 783.99, 880.0, 987.77
C6, E6, G6 = 1046.5, 1318.5, 1568.0

SOUNDS = {
    # The default: a rising major arpeggio, like a game's level-up.
    "level-up-07.mp3": (arpeggio([C5, E5, G5, C6, E6, G6], 0.07, 0.5, decay=5.0,
                                 harmonics=(1.0, 0.4, 0.2)), 1.0),
    "notification-piano.mp3": (arpeggio([E5, G5, C6], 0.16, 0.9, decay=4.0,
                                        harmonics=(1.0, 0.5, 0.25, 0.12)), 1.3),
    "notify-6.mp3": (arpeggio([A5, E6], 0.12, 0.45, decay=7.0, harmonics=(1.0, 0.3)), 0.7),
    "ringtone.mp3": ([note(f, 0.18 * i, 0.16, decay=3.0, harmonics=(1.0, 0.3))
                      for i, f in enumerate([E6, C6, E6, C6, E6, C6])], 1.3),
    "notification-bell-sound-1.mp3": ([note(880.0, 0.0, 1.6, decay=2.5,
                                            harmonics=(1.0, 0.6, 0.35, 0.2, 0.1))], 1.6),
    "notification-alt.mp3": (arpeggio([G5, D5, G5, B5], 0.1, 0.4, decay=6.0,
                                      harmonics=(1.0, 0.2)), 0.8),
    "new-notification-066.mp3": (arpeggio([C6, G5], 0.14, 0.5, decay=6.0), 0.7),
    "new-notification-09.mp3": (arpeggio([D5, F5, A5, D5 * 2], 0.09, 0.45, decay=6.0,
                                         harmonics=(1.0, 0.3)), 0.9),
    "new-notification-022.mp3": (arpeggio([B5, B5, E6], 0.11, 0.35, decay=8.0), 0.7),
    "new-notification-062.mp3": (arpeggio([F5, A5, C6, F5 * 2], 0.06, 0.5, decay=5.0,
                                          harmonics=(1.0, 0.25, 0.1)), 0.9),
    "notification.mp3": (arpeggio([G5, C6], 0.1, 0.5, decay=6.0, harmonics=(1.0, 0.3)), 0.7),
}


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, v)) * 32767))
                               for v in samples))


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, (parts, total) in SOUNDS.items():
            wav = os.path.join(tmp, name + ".wav")
            write_wav(wav, mix(parts, total))
            # Fixed encoder settings, so a rerun gives the same bytes.
            subprocess.run(["lame", "--quiet", "-m", "m", "-b", "96", "--noreplaygain",
                            "--nohist", wav, os.path.join(OUT, name)], check=True)
            print(os.path.join("app/assets/sounds", name))


if __name__ == "__main__":
    main()
