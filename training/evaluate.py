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
import resource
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


def luma(rgb):
    """Y' of frames of R', G', B' planes."""
    planes = rgb.reshape(FRAMES, 3, -1)
    return synthdata.KR * planes[:, 0] + synthdata.KG * planes[:, 1] + synthdata.KB * planes[:, 2]


# The 17-tap colour low-pass the luma-separation decoder runs over its demodulated I and Q.
COLOUR_LOW_PASS = np.array([
    0.002236562025869846, 0.009679572273064329, 0.006100849475810623, -0.02082153208645807,
    -0.04872917723725065, -0.01535300561979003, 0.1137084573789944, 0.2775133160099456,
    0.3533666167131518, 0.2775133160099456, 0.1137084573789944, -0.01535300561979003,
    -0.04872917723725065, -0.02082153208645807, 0.006100849475810623, 0.009679572273064329,
    0.002236562025869846])


def luma_sep_ceiling(seq, luma_of=None):
    """The R'G'B' the luma-separation decoder would give from the true luma: its fixed chroma path
    (composite less luma, sample-and-hold demodulation, low-pass) is then the only error left.
    `luma_of(field index)`, when given, supplies the luma instead (16-bit units, H x W)."""
    p = seq.params
    start, end, black = p["activeVideoStart"], p["activeVideoEnd"], p["black16bIre"]
    frames, _, th, tw = seq.truth.shape
    out = np.zeros_like(seq.truth)
    to_rgb = synthdata.yiq_to_rgb()
    for f in range(2 * frames):
        rows = np.arange(seq.luma.shape[1])
        frame_rows = 2 * rows + f % 2 - seq.first_active_line
        keep = (frame_rows >= 0) & (frame_rows < th)
        sign = (1.0 if seq.phases[f] in (1, 4) else -1.0) * np.where(rows % 2 == 0, 1.0, -1.0)
        y = (luma_of(f) if luma_of else seq.luma[f])[keep][:, start:end]
        r = sign[keep, None] * (seq.composite[f][keep][:, start:end].astype(np.float64) - y)
        phase = np.arange(start, end) % 4
        i, q = np.zeros_like(r), np.zeros_like(r)
        for x in range(r.shape[1]):
            i[:, x] = i[:, x - 1] if x else 0.0
            q[:, x] = q[:, x - 1] if x else 0.0
            if phase[x] % 2:
                i[:, x] = r[:, x] * (1 if phase[x] == 1 else -1)
            else:
                q[:, x] = r[:, x] * (-1 if phase[x] == 0 else 1)
        i = np.apply_along_axis(lambda v: np.convolve(v, COLOUR_LOW_PASS, "same"), 1, i)
        q = np.apply_along_axis(lambda v: np.convolve(v, COLOUR_LOW_PASS, "same"), 1, q)
        yiq = np.stack([y - black, i, q]) / seq.range
        out[f // 2][:, frame_rows[keep]] = np.einsum("ij,jhw->ihw", to_rgb, yiq)
    return out


def score(tmp, label, pattern, seed, noise):
    base = os.path.join(tmp, label)
    truth = base + ".truth"
    subprocess.run([synthdata.SYNTH, "--standard", "ntsc", "--pattern", pattern, "--frames", str(FRAMES),
                    "--seed", str(seed), "--noise", str(noise), "--truth", truth, base],
                   check=True, stdout=subprocess.DEVNULL)
    reference = np.fromfile(truth, dtype="<f4")
    rgb, y = {}, {}
    for name, kind, model in available():
        out = base + "." + name + ".rgb"
        decode(base + ".tbc", kind, model, out, ("--output-format", "rgbs"))
        picture = np.fromfile(out, dtype="<f4")
        same = picture.size == reference.size
        rgb[name] = psnr(picture, reference) if same else float("nan")
        y[name] = psnr(luma(picture), luma(reference)) if same else float("nan")
    ceiling = luma_sep_ceiling(synthdata.generate(pattern, FRAMES, seed, noise)).ravel()
    rgb["true_luma"], y["true_luma"] = psnr(ceiling, reference), psnr(luma(ceiling), luma(reference))
    return rgb, y


def speed(tmp, frames=12):
    base = os.path.join(tmp, "speed")
    subprocess.run([synthdata.SYNTH, "--standard", "ntsc", "--pattern", "moving", "--frames", str(frames),
                    "--noise", "1", base], check=True, stdout=subprocess.DEVNULL)
    wall, cpu, per_frame = {}, {}, {}
    for name, kind, model in available():
        begin, used = time.time(), _children_cpu()
        decode(base + ".tbc", kind, model, os.devnull, ("--threads", "2"))
        wall[name] = frames / (time.time() - begin)
        # On a busy machine the wall clock shows the share it got; two cores' worth of CPU time
        # shows what the decode needs.
        seconds = _children_cpu() - used
        cpu[name] = frames / (seconds / 2.0)
        per_frame[name] = 1000.0 * seconds / frames
    return wall, cpu, per_frame


def _children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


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
            shrink(png)
            print("wrote", png)


def shrink(png, box=(100, 110, 660, 400)):
    """Keeps a detailed part of the picture at full size, in 256 colours, to keep the files small."""
    from PIL import Image

    with Image.open(png) as picture:
        part = picture.crop(box).quantize(256, dither=Image.Dither.NONE)
    part.save(png, optimize=True)


def table(title, rows, unit):
    names = [c[0] for c in available()] + [n for n in ("true_luma",) if n in next(iter(rows.values()))]
    print(f"\n{title}")
    print(f"{'':<13}" + "".join(f"{n:>11}" for n in names))
    for label, row in rows.items():
        print(f"{label:<13}" + "".join(f"{row[n]:>9.2f}{unit}" for n in names))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--speed", action="store_true", help="also measure frames per second")
    parser.add_argument("--snapshots", metavar="FOLDER", help="write snapshots of the shared NTSC captures")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        scores = {label: score(tmp, label, pattern, seed, noise) for label, pattern, seed, noise in synthdata.HELD_OUT}
        table("PSNR (dB) on held-out sequences, R'G'B' against the truth",
              {label: s[0] for label, s in scores.items()}, "  ")
        table("PSNR (dB) of luma Y' alone", {label: s[1] for label, s in scores.items()}, "  ")
        if args.speed:
            wall, cpu, per_frame = speed(tmp)
            table("Frames per second, NTSC, 2 threads", {"wall clock": wall, "CPU time / 2": cpu}, "  ")
            table("CPU time per frame (ms), NTSC, 2 threads", {"CPU": per_frame}, "  ")
    if args.snapshots:
        snapshots(args.snapshots)


if __name__ == "__main__":
    main()
