"""Checks that the training scripts build the decoders' inputs as the decoders do.

The shipped luma-separation model is run here on a generator capture, with the inputs as
synthdata builds them, and the decoder's chroma path is followed in Python (evaluate.py); the
R'G'B' must match what tessaro-decode's "mervik2_luma_sep" gives from the same capture.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
import onnxruntime as ort

import evaluate
import synthdata


def main():
    frames = 2
    seq = synthdata.generate("scene", frames, 4242, noise=1.0, first_phase=3)
    session = ort.InferenceSession(os.path.join(evaluate.MODELS, "luma_sep.onnx"),
                                   providers=["CPUExecutionProvider"])

    def luma_of(f):
        x = seq.composite[f][None, None].astype(np.float32) / 65535.0
        return session.run(None, {"input": x})[0][0, 0].astype(np.float64) * 65535.0

    ours = evaluate.luma_sep_ceiling(seq, luma_of)
    with tempfile.TemporaryDirectory() as tmp:
        base = os.path.join(tmp, "check")
        subprocess.run([synthdata.SYNTH, "--standard", "ntsc", "--pattern", "scene", "--frames", str(frames),
                        "--seed", "4242", "--noise", "1", "--first-phase-id", "3", base],
                       check=True, stdout=subprocess.DEVNULL)
        out = base + ".rgb"
        evaluate.decode(base + ".tbc", "mervik2_luma_sep", "luma_sep.onnx", out, ("--output-format", "rgbs"))
        theirs = np.fromfile(out, dtype="<f4").reshape(ours.shape)
    difference = np.abs(ours - theirs)[..., 16:-16]  # away from where the low-pass meets the edges
    p99 = np.percentile(difference, 99)
    print(f"R'G'B' difference (0..1): mean {difference.mean():.2e}, 99th percentile {p99:.2e}")
    # A wrong line sign, carrier phase or field order gives errors of tenths; the small residual is
    # the output conversion's rounding of the colour-difference scales.
    return 0 if difference.mean() < 2e-3 and p99 < 1e-2 else 1


if __name__ == "__main__":
    sys.exit(main())
