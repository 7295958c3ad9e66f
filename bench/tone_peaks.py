#!/usr/bin/python3
"""tone_peaks.py WAV HZ: the pitch of a held note in a 16-bit WAV and its strongest spectral
peak that is no harmonic of it, in dB under the note (left side, 0.2 s to 1.2 s; Blackman
window over that second; 12 bins kept out on each side of every harmonic; under 40 Hz
left out). Needs numpy (Debian python3-numpy). One line:
    879.67 Hz (879.68 asked, +0.00 %), strongest non-harmonic peak -84.8 dB"""
import sys
import wave

import numpy as np


def measure(path, asked):
    with wave.open(path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').astype(np.float64)
    left = data.reshape(-1, channels)[int(0.2 * rate):int(1.2 * rate), 0]
    if len(left) < rate // 2 or np.max(np.abs(left)) < 100:
        raise SystemExit(f"{path}: silent or too short")
    spectrum = np.abs(np.fft.rfft((left - left.mean()) * np.blackman(len(left))))
    bin_hz = rate / len(left)
    lo, hi = int(asked * 0.9 / bin_hz), int(asked * 1.1 / bin_hz)
    peak = lo + int(np.argmax(spectrum[lo:hi]))
    # The peak's place between bins, from the parabola through the logs of its neighbours.
    a, b, c = np.log(spectrum[peak - 1:peak + 2] + 1e-12)
    pitch = (peak + 0.5 * (a - c) / (a - 2 * b + c)) * bin_hz
    others = np.ones(len(spectrum), dtype=bool)
    others[:int(40 / bin_hz)] = False
    harmonic = 1
    while harmonic * pitch < rate / 2 + 12 * bin_hz:
        k = int(round(harmonic * pitch / bin_hz))
        others[max(0, k - 12):k + 13] = False
        harmonic += 1
    worst = 20 * np.log10(np.max(spectrum[others]) / spectrum[peak] + 1e-15)
    print(f"{pitch:.2f} Hz ({asked:.2f} asked, {100 * (pitch / asked - 1):+.2f} %), "
          f"strongest non-harmonic peak {worst:.1f} dB")


if __name__ == '__main__':
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    measure(sys.argv[1], float(sys.argv[2]))
