"""NTSC captures from the project's generator, loaded as the neural decoders see them.

Each sequence is generated twice with the same seed: once as the composite capture the decoders
read (with noise), once as a noise-free Y/C capture whose luma and chroma files are the targets of
the separation, together with the undamaged R'G'B' truth.
"""
import json
import os
import subprocess
import tempfile
from dataclasses import dataclass

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SYNTH = os.environ.get("TSR_SYNTH", os.path.join(ROOT, "build", "tools", "tessaro-synth"))

# Luma weights and colour-difference scales the decoders invert; I and Q lie 33 degrees from V, U.
KR, KB = 0.299, 0.114
KG = 1.0 - KR - KB
KU, KV = 0.49211104112248355, 0.8772832199381787
SIN33, COS33 = np.sin(np.radians(33.0)), np.cos(np.radians(33.0))


@dataclass
class Sequence:
    name: str
    params: dict        # the sidecar's video parameters
    phases: np.ndarray  # field phase ID per field
    composite: np.ndarray  # fields x H x W uint16, what the decoders read
    luma: np.ndarray       # fields x H x W float32, noise-free band-limited luma (16-bit units)
    chroma: np.ndarray     # fields x H x W float32, noise-free modulated chroma (16-bit units)
    truth: np.ndarray      # frames x 3 x truthH x truthW float32 R'G'B', 0..1
    first_active_line: int  # frame row of truth row 0

    @property
    def range(self):
        return float(self.params["white16bIre"] - self.params["black16bIre"])

    def truth_yiq(self):
        """The truth as the decoders' Y (16-bit units) and I, Q (scaled by white minus black)."""
        r, g, b = self.truth[:, 0], self.truth[:, 1], self.truth[:, 2]
        y = KR * r + KG * g + KB * b
        u, v = KU * (b - y), KV * (r - y)
        i, q = -SIN33 * u + COS33 * v, COS33 * u + SIN33 * v
        black = float(self.params["black16bIre"])
        return np.stack([black + self.range * y, self.range * i, self.range * q], axis=1).astype(np.float32)


def _fields(path, count, height, width):
    return np.fromfile(path, dtype=np.uint16).reshape(count, height, width)


def generate(pattern, frames, seed, noise=0.0, first_phase=1, colour=None):
    """One sequence; `colour` (r, g, b) is the colour of the flat pattern."""
    with tempfile.TemporaryDirectory() as tmp:
        extra = ["--colour", ",".join(str(c) for c in colour)] if colour else []
        comp, yc, truth = (os.path.join(tmp, n) for n in ("comp", "yc", "truth"))
        _run(comp, pattern, frames, seed, noise, first_phase, False, None, extra)
        _run(yc, pattern, frames, seed, 0.0, first_phase, True, truth, extra)
        meta = json.load(open(comp + ".tbc.json"))
        p = meta["videoParameters"]
        n, h, w = 2 * frames, p["fieldHeight"], p["fieldWidth"]
        composite = _fields(comp + ".tbc", n, h, w)
        luma = _fields(yc + ".tbc", n, h, w).astype(np.float32)
        chroma = _fields(yc + "_chroma.tbc", n, h, w).astype(np.float32) - 32768.0
        tw = p["activeVideoEnd"] - p["activeVideoStart"]
        raw = np.fromfile(truth, dtype="<f4")
        th = raw.size // (frames * 3 * tw)
        phases = np.array([f["fieldPhaseID"] for f in meta["fields"]], dtype=np.int32)
    first_active = 2 * h - 1 - th  # the active window runs to the last frame row
    return Sequence(f"{pattern}-{seed}", p, phases, composite, luma, chroma, raw.reshape(frames, 3, th, tw),
                    first_active)


def _run(base, pattern, frames, seed, noise, first_phase, yc, truth, extra):
    cmd = [SYNTH, "--standard", "ntsc", "--pattern", pattern, "--frames", str(frames), "--seed", str(seed),
           "--noise", str(noise), "--first-phase-id", str(first_phase), *extra]
    if yc:
        cmd.append("--yc")
    if truth:
        cmd += ["--truth", truth]
    subprocess.run(cmd + [base], check=True, stdout=subprocess.DEVNULL)


def line_signs(phase, height):
    """The decoders' line sign per field row: +1 on the first row for phases 1 and 4."""
    first = 1.0 if phase in (1, 4) else -1.0
    return first * np.where(np.arange(height) % 2 == 0, 1.0, -1.0).astype(np.float32)


def colour_input(field, phase, row0=0, col0=0):
    """The colour model's 3 x H x W input for a field (or its part from row0, col0): samples, line
    sign x the I and Q carriers."""
    h, w = field.shape
    sign = line_signs(phase, row0 + h)[row0:, None]
    x = np.arange(col0, col0 + w) % 4
    carrier_i = np.array([0, 1, 0, -1], dtype=np.float32)[x]
    carrier_q = np.array([-1, 0, 1, 0], dtype=np.float32)[x]
    return np.stack([field.astype(np.float32) / 65535.0, sign * carrier_i, sign * carrier_q])


def yiq_to_rgb():
    """The 3 x 3 matrix from Y, I, Q to R', G', B' (all in the same units, black offset aside)."""
    r = np.array([1.0, COS33 / KV, SIN33 / KV])
    b = np.array([1.0, -SIN33 / KU, COS33 / KU])
    g = (np.array([1.0, 0.0, 0.0]) - KR * r - KB * b) / KG
    return np.stack([r, g, b]).astype(np.float32)


def training_set(seed=1234, scenes=28, frames=4):
    """The training sequences: seeded scenes and the fixed patterns, noise and first phase varied."""
    rng = np.random.default_rng(seed)
    out = []
    for k in range(scenes):
        out.append(generate("scene", frames, 100 + k, noise=float(rng.uniform(0.0, 3.0)),
                            first_phase=int(rng.choice([1, 3]))))
    for pattern in ("bars", "ramp", "zoneplate"):
        for first_phase in (1, 3):
            out.append(generate(pattern, 2, 50 + first_phase, noise=float(rng.uniform(0.0, 2.0)),
                                first_phase=first_phase))
    for _ in range(3):
        out.append(generate("flat", 1, 60, noise=1.0, colour=tuple(np.round(rng.uniform(0, 1, 3), 3))))
    return out


# Held out of training: scenes of other seeds and the moving pattern, which no training sequence shows.
HELD_OUT = (("natural", "scene", 9001, 1.0), ("natural-2", "scene", 9002, 2.0), ("moving", "moving", 7, 1.0))
