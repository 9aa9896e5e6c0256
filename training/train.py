"""Trains one shipped model on generator captures and exports it to ONNX.

    training/.venv/bin/python training/train.py luma_sep   # -> models/luma_sep.onnx
    training/.venv/bin/python training/train.py color_cnn  # -> models/color_cnn.onnx
    training/.venv/bin/python training/train.py gain       # -> models/nntransform3d.onnx

Needs the generator built (build/tools/tessaro-synth, or TSR_SYNTH). Fixed seeds throughout.
"""
import argparse
import os
import time

import numpy as np
import torch

import export
import models
import synthdata

OUTPUTS = {"luma_sep": "luma_sep.onnx", "color_cnn": "color_cnn.onnx", "gain": "nntransform3d.onnx"}
CROP_ROWS, CROP_SAMPLES = 48, 192  # field rows x samples; crops start on a carrier cycle


class FieldCrops:
    """Random crops of the training fields with their targets and a mask of the active picture."""

    def __init__(self, sequences, rng):
        self.sequences = sequences
        self.rng = rng
        p = sequences[0].params
        self.start, self.end = p["activeVideoStart"], p["activeVideoEnd"]
        self.height, self.width = p["fieldHeight"], p["fieldWidth"]
        self.first_active = sequences[0].first_active_line
        self.truth_yiq = [s.truth_yiq() for s in sequences]

    def _origin(self):
        s = int(self.rng.integers(len(self.sequences)))
        f = int(self.rng.integers(len(self.sequences[s].phases)))
        row = int(self.rng.integers(self.first_active // 2 - 4, self.height - CROP_ROWS + 1))
        cycle0 = (self.start - 16) // 4
        cycles = (self.end + 16 - CROP_SAMPLES) // 4 - cycle0
        col = 4 * (cycle0 + int(self.rng.integers(cycles)))
        return s, f, row, col

    def _truth_index(self, s, f, row, col):
        """Truth rows and columns of a crop, and where they lie inside the truth."""
        parity = f % 2
        frame_rows = 2 * np.arange(row, row + CROP_ROWS) + parity - self.first_active
        cols = np.arange(col, col + CROP_SAMPLES) - self.start
        truth = self.sequences[s].truth
        inside = ((frame_rows >= 0) & (frame_rows < truth.shape[2]))[:, None] & \
                 ((cols >= 0) & (cols < truth.shape[3]))[None, :]
        return np.clip(frame_rows, 0, truth.shape[2] - 1), np.clip(cols, 0, truth.shape[3] - 1), inside

    def batch(self, size, colour):
        inputs, targets, masks = [], [], []
        for _ in range(size):
            s, f, row, col = self._origin()
            seq = self.sequences[s]
            rows, cols = slice(row, row + CROP_ROWS), slice(col, col + CROP_SAMPLES)
            tr, tc, inside = self._truth_index(s, f, row, col)
            if colour:
                inputs.append(synthdata.colour_input(seq.composite[f, rows, cols], int(seq.phases[f]), row, col))
                yiq = self.truth_yiq[s][f // 2][:, tr][:, :, tc]
                yiq[0] = seq.luma[f, rows, cols]
                targets.append(yiq / 65535.0)
            else:
                inputs.append(seq.composite[f, rows, cols][None].astype(np.float32) / 65535.0)
                targets.append(seq.luma[f, rows, cols][None] / 65535.0)
            masks.append(inside[None].astype(np.float32))
        return tuple(torch.from_numpy(np.stack(a).astype(np.float32)) for a in (inputs, targets, masks))


def train_picture(name, sequences, minutes, rng, start=None):
    colour = name == "color_cnn"
    model = models.ColorCnn() if colour else models.LumaSep()
    if start:
        model.load_state_dict(start)
    crops = FieldCrops(sequences, rng)
    optimiser = torch.optim.Adam(model.parameters(), lr=2e-3)
    # Colour errors are weighed as they show in R'G'B', the scores' space.
    to_rgb = torch.from_numpy(synthdata.yiq_to_rgb()) if colour else torch.ones(1, 1)

    def loss(out, target, mask):
        error = torch.einsum("ij,njhw->nihw", to_rgb, out - target)
        return (error ** 2 * mask).sum() / mask.sum()

    return _loop(model, optimiser, minutes, lambda: crops.batch(16, colour), loss)


def train_gain(sequences, minutes, rng, start=None):
    import tiles  # only the gain model needs the tile transforms

    model = models.BinGain()
    if start:
        model.load_state_dict(start)
    data = tiles.TileSet(sequences, rng, count=24000)
    # Each bin's own parameters learn from that bin alone: a higher rate and larger batches.
    optimiser = torch.optim.Adam(model.parameters(), lr=5e-3)

    def loss(out, target, mask):
        return tiles.reconstruction_error(out, target, mask)

    return _loop(model, optimiser, minutes, lambda: data.batch(128), loss)


def _loop(model, optimiser, minutes, next_batch, loss_of):
    begin = time.time()
    deadline = begin + 60.0 * minutes
    step, running = 0, None
    total_steps_guess = None
    while time.time() < deadline:
        inputs, target, mask = next_batch()
        loss = loss_of(model(inputs), target, mask)
        optimiser.zero_grad()
        loss.backward()
        optimiser.step()
        running = loss.item() if running is None else 0.98 * running + 0.02 * loss.item()
        step += 1
        # Learning rate down by ten over the last third of the time.
        if total_steps_guess is None and time.time() > begin + 40.0 * minutes:
            total_steps_guess = step
            for g in optimiser.param_groups:
                g["lr"] *= 0.1
        if step % 200 == 0:
            print(f"step {step} loss {running:.3e} ({time.time() - begin:.0f} s)", flush=True)
    print(f"trained {step} steps in {time.time() - begin:.0f} s", flush=True)
    return model


def resume_from(weights, exported):
    """The weights of the last run, or those of the exported model (its initialisers keep the
    parameter names)."""
    if os.path.exists(weights):
        return torch.load(weights)
    import onnx
    from onnx import numpy_helper

    graph = onnx.load(exported).graph
    return {i.name: torch.from_numpy(numpy_helper.to_array(i).copy()) for i in graph.initializer
            if not i.name.startswith("val_")}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("model", choices=sorted(OUTPUTS))
    parser.add_argument("--minutes", type=float, default=15.0, help="training time (15)")
    parser.add_argument("--out", default=os.path.join(synthdata.ROOT, "models"))
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--resume", action="store_true", help="start from the weights of the last run")
    args = parser.parse_args()
    torch.manual_seed(1)
    torch.set_num_threads(args.threads)
    rng = np.random.default_rng(1)
    begin = time.time()
    sequences = synthdata.training_set()
    print(f"{len(sequences)} sequences generated in {time.time() - begin:.0f} s", flush=True)
    weights = os.path.join(os.path.dirname(os.path.abspath(__file__)), "runs", args.model + ".pt")
    start = resume_from(weights, os.path.join(args.out, OUTPUTS[args.model])) if args.resume else None
    if args.model == "gain":
        model = train_gain(sequences, args.minutes, rng, start)
    else:
        model = train_picture(args.model, sequences, args.minutes, rng, start)
    os.makedirs(os.path.dirname(weights), exist_ok=True)
    torch.save(model.state_dict(), weights)
    path = os.path.join(args.out, OUTPUTS[args.model])
    export.export(model, path)
    print(f"wrote {path} ({os.path.getsize(path)} bytes); total {time.time() - begin:.0f} s")


if __name__ == "__main__":
    main()
