#!/usr/bin/env python3
"""Makes the demo's sounds again: a music loop (DATA/bgm.ogg), a sound effect (SOUND/se.wav) and
a voice line (DATA/voice.mp3), all from sine tones. The waves are written here; Ogg and MP3 are
encoded with the ffmpeg command. Without ffmpeg only the effect is written (the committed Ogg
and MP3 files stay as they are)."""
import math
import os
import shutil
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050


def write_wave(path, samples):
    data = b"".join(struct.pack("<h", max(-32767, min(32767, int(s)))) for s in samples)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def note(freq, seconds, level, attack=0.01, release=0.08):
    n = int(seconds * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack, (seconds - t) / release) if seconds > t else 0.0
        out.append(level * max(0.0, env) * math.sin(2 * math.pi * freq * t))
    return out


def music():
    # Four bars of a gentle arpeggio in C major, two seconds each half, that loops seamlessly.
    melody = [262, 330, 392, 523, 392, 330, 294, 349, 440, 587, 440, 349,
              262, 330, 392, 523]
    out = []
    for f in melody:
        out += [a + b for a, b in zip(note(f, 0.25, 6000), note(f / 2, 0.25, 3000))]
    return out


def effect():
    # A short two-tone chime.
    return note(1319, 0.08, 9000) + note(1760, 0.2, 9000, release=0.15)


def voice():
    # A "spoken" line: a few syllables of gliding tones.
    out = []
    for f in [300, 340, 280, 360, 320, 260]:
        n = int(0.15 * RATE)
        for i in range(n):
            t = i / RATE
            g = f * (1 + 0.15 * t / 0.15)
            env = math.sin(math.pi * i / n)
            out.append(7000 * env * math.sin(2 * math.pi * g * t))
        out += [0.0] * int(0.03 * RATE)
    return out


def encode(samples, target, codec_args):
    ffmpeg = shutil.which("ffmpeg")
    if not ffmpeg:
        print("make_sounds: no ffmpeg, %s kept as it is" % os.path.relpath(target, HERE))
        return
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "in.wav")
        write_wave(wav, samples)
        subprocess.run([ffmpeg, "-loglevel", "error", "-y", "-i", wav] + codec_args + [target],
                       check=True)


def main():
    os.makedirs(os.path.join(HERE, "SOUND"), exist_ok=True)
    write_wave(os.path.join(HERE, "SOUND", "se.wav"), effect())
    encode(music(), os.path.join(HERE, "DATA", "bgm.ogg"), ["-c:a", "libvorbis", "-q:a", "2"])
    encode(voice(), os.path.join(HERE, "DATA", "voice.mp3"), ["-c:a", "libmp3lame", "-b:a", "48k"])


if __name__ == "__main__":
    main()
