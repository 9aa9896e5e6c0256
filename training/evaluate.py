"""Scores the shipped models against the classic NTSC decoders on sequences kept out of training.

    training/.venv/bin/python training/evaluate.py            # PSNR table
    training/.venv/bin/python training/evaluate.py --speed    # and frames per second, 2 threads
    training/.venv/bin/python training/evaluate.py --snapshots models/snapshots

PSNR is over R'G'B' (0..1) of the whole active picture of every frame, against the generator's
truth. Decodes run through tessaro-decode, so the models are scored with their decoders.
"""
import argparse
import json
import os
import subprocess
import tempfile
import time

import numpy as np

import synthdata

DECODE = os.environ.get("TSR_DECODE", os.path.join(synthdata.ROOT, "build", "tools", "tessaro-decode"))
MODELS = os.environ.get("TSR_MODELS", os.path.join(synthdata.ROOT, "models"))
CAPTURES = os.path.join(os.path.dirname(synthdata.ROOT), "shared", "captures")

# Column name, decoder kind, model file (none for the classic decoders).
CANDIDATES = (
    ("ntsc1d", "ntsc1d", None),
    ("ntsc2d", "ntsc2d", None),
    ("ntsc3d", "ntsc3d", None),
    ("luma_sep", "mervik2_luma_sep", "luma_sep.onnx"),
    ("color_cnn", "mervik2_color_cnn", "color_cnn.onnx"),
    ("nn3d", "nntransform3d", "nntransform3d.onnx"),
)
FRAMES = 6


def available():
    """The candidates whose model file exists."""
    return [c for c in CANDIDATES if c[2] is None or os.path.exists(os.path.join(MODELS, c[2]))]


def decode(capture, kind, model, output, extra=()):
    cmd = [DECODE, "--decoder", kind, "--onnx-provider", "cpu", *extra]
    if model:
        cmd += ["--model", os.path.join(MODELS, model)]
    subprocess.run(cmd + [capture, output], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def psnr(a, b):
    return 10.0 * np.log10(1.0 / np.mean((a - b) ** 2))


def score(tmp, label, pattern, seed, noise):
    base = os.path.join(tmp, label)
    truth = base + ".truth"
    subprocess.run([synthdata.SYNTH, "--standard", "ntsc", "--pattern", pattern, "--frames", str(FRAMES),
                    "--seed", str(seed), "--noise", str(noise), "--truth", truth, base],
                   check=True, stdout=subprocess.DEVNULL)
    reference = np.fromfile(truth, dtype="<f4")
    row = {}
    for name, kind, model in available():
        out = base + "." + name + ".rgb"
        decode(base + ".tbc", kind, model, out, ("--output-format", "rgbs"))
        picture = np.fromfile(out, dtype="<f4")
        row[name] = psnr(picture, reference) if picture.size == reference.size else float("nan")
    return row


def speed(tmp, frames=30):
    base = os.path.join(tmp, "speed")
    subprocess.run([synthdata.SYNTH, "--standard", "ntsc", "--pattern", "moving", "--frames", str(frames),
                    "--noise", "1", base], check=True, stdout=subprocess.DEVNULL)
    row = {}
    for name, kind, model in available():
        begin = time.time()
        decode(base + ".tbc", kind, model, os.devnull, ("--threads", "2"))
        row[name] = frames / (time.time() - begin)
    return row


def snapshots(folder):
    """Frame 0 of each NTSC composite capture in the shared captures, by ntsc2d and each model."""
    os.makedirs(folder, exist_ok=True)
    for name in sorted(os.listdir(CAPTURES)):
        capture = os.path.join(CAPTURES, name)
        if not name.endswith(".tbc") or os.path.exists(capture[:-4] + "_chroma.tbc") or name.endswith("_chroma.tbc"):
            continue
        with open(capture + ".json") as sidecar:
            if json.load(sidecar)["videoParameters"]["system"] != "NTSC":
                continue
        for label, kind, model in available()[1:]:
            if label == "ntsc3d":
                continue
            png = os.path.join(folder, f"{name[:-4]}.{label}.png")
            decode(capture, kind, model, os.devnull, ("--length", "1", "--snapshot", f"0:{png}"))
            print("wrote", png)


def table(title, rows, unit):
    names = [c[0] for c in available()]
    print(f"\n{title}")
    print(f"{'sequence':<12}" + "".join(f"{n:>11}" for n in names))
    for label, row in rows.items():
        print(f"{label:<12}" + "".join(f"{row[n]:>9.2f}{unit}" for n in names))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--speed", action="store_true", help="also measure frames per second")
    parser.add_argument("--snapshots", metavar="FOLDER", help="write snapshots of the shared NTSC captures")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        rows = {label: score(tmp, label, pattern, seed, noise) for label, pattern, seed, noise in synthdata.HELD_OUT}
        table("PSNR (dB) on held-out sequences, R'G'B' against the truth", rows, "  ")
        if args.speed:
            table("Frames per second, NTSC, 2 threads", {"moving": speed(tmp)}, "  ")
    if args.snapshots:
        snapshots(args.snapshots)


if __name__ == "__main__":
    main()
