"""The space-time tiles of the "nntransform3d" decoder, built as the decoder builds them.

A tile is 4 x 16 x 16: depth slices 0 and 1 are the first- and second-field rows of the current
frame, 2 and 3 those of the next frame; rows and samples step by 8 from 8 before the active
picture. Valid entries (own parity, inside the active picture) less the tile's mean, times the
sine windows, are transformed; the model sees the bin magnitudes and their reflection about the
chroma carrier bin, and its gains scale the spectrum before the inverse transform, whose real
part (windowed again) is overlap-added. The target of that real part is the windowed true chroma.
"""
import numpy as np
import torch

DEPTH, ROWS, SAMPLES = 4, 16, 16
STEP = 8


def sine_window(n):
    return np.sin(np.pi * (np.arange(n) + 0.5) / n)


WINDOW = (sine_window(DEPTH)[:, None, None] * sine_window(ROWS)[None, :, None]
          * sine_window(SAMPLES)[None, None, :]).astype(np.float32)


def reflect(magnitudes):
    """Channel 1 of the model input: [d][r][c] = magnitude at [(2-d)%4][(16-r)%16][(8-c)%16]."""
    d = (2 - np.arange(DEPTH)) % DEPTH
    r = (16 - np.arange(ROWS)) % ROWS
    c = (8 - np.arange(SAMPLES)) % SAMPLES
    return magnitudes[..., d[:, None, None], r[None, :, None], c[None, None, :]]


def frame_of(fields):
    """Two fields woven into 2H - 1 frame rows, first field on even rows."""
    h, w = fields[0].shape
    frame = np.zeros((2 * h - 1, w), dtype=np.float32)
    frame[0::2] = fields[0]
    frame[1::2] = fields[1][: h - 1]
    return frame


class TileGrid:
    """The decoder's tile origins and validity for one capture geometry."""

    def __init__(self, params, first_active, last_active):
        self.first, self.last = first_active, last_active
        self.start, self.end = params["activeVideoStart"], params["activeVideoEnd"]
        rows = np.arange(first_active - STEP, last_active + 1, STEP)
        cols = np.arange(self.start - STEP, self.end, STEP)
        self.origins = np.stack(np.meshgrid(rows, cols, indexing="ij"), -1).reshape(-1, 2)

    def gather(self, current, following, origins):
        """N x 4 x 16 x 16 samples of the tiles at `origins`, and their validity."""
        n = len(origins)
        rows = origins[:, 0, None] + np.arange(ROWS)[None, :]
        cols = origins[:, 1, None] + np.arange(SAMPLES)[None, :]
        row_ok = (rows >= self.first) & (rows <= self.last)
        col_ok = (cols >= self.start) & (cols < self.end)
        rows_c = np.clip(rows, 0, current.shape[0] - 1)
        values = np.zeros((n, DEPTH, ROWS, SAMPLES), dtype=np.float32)
        valid = np.zeros((n, DEPTH, ROWS, SAMPLES), dtype=bool)
        for d, plane in enumerate((current, current, following, following)):
            own = row_ok & (rows % 2 == d % 2)
            values[:, d] = plane[rows_c[:, :, None], cols[:, None, :]]
            valid[:, d] = own[:, :, None] & col_ok[:, None, :]
        return values, valid


def spectra(values, valid):
    """The windowed, mean-removed spectra of tiles (complex64) and the model inputs."""
    count = valid.sum(axis=(1, 2, 3), keepdims=True)
    mean = (values * valid).sum(axis=(1, 2, 3), keepdims=True) / np.maximum(count, 1)
    tiles = np.where(valid, (values - mean) * WINDOW, 0.0)
    spectrum = np.fft.fftn(tiles, axes=(1, 2, 3)).astype(np.complex64)
    magnitude = np.abs(spectrum)
    return spectrum, np.stack([magnitude, reflect(magnitude)], axis=1).astype(np.float32)


class TileSet:
    """Tiles of random frame pairs of the training sequences, with their spectra and targets."""

    SCALE = 1e-3  # keeps the loss near unit size

    def __init__(self, sequences, rng, count):
        pairs = [(s, t) for s in sequences for t in range(len(s.phases) // 2 - 1)]
        per_pair = count // len(pairs) + 1
        spectra_, inputs, goals, masks = [], [], [], []
        for seq, t in pairs:
            grid = TileGrid(seq.params, seq.first_active_line, 2 * seq.params["fieldHeight"] - 2)
            pick = grid.origins[rng.choice(len(grid.origins), per_pair, replace=False)]
            current = frame_of(seq.composite[2 * t: 2 * t + 2].astype(np.float32))
            following = frame_of(seq.composite[2 * t + 2: 2 * t + 4].astype(np.float32))
            values, valid = grid.gather(current, following, pick)
            spectrum, model_input = spectra(values, valid)
            chroma, _ = grid.gather(frame_of(seq.chroma[2 * t: 2 * t + 2]),
                                    frame_of(seq.chroma[2 * t + 2: 2 * t + 4]), pick)
            spectra_.append(spectrum * self.SCALE)
            inputs.append(model_input)
            goals.append(np.where(valid, chroma * WINDOW, 0.0).astype(np.float32) * self.SCALE)
            masks.append(valid)
        self.spectrum = torch.from_numpy(np.concatenate(spectra_))
        self.inputs = torch.from_numpy(np.concatenate(inputs))
        self.goal = torch.from_numpy(np.concatenate(goals))
        self.mask = torch.from_numpy(np.concatenate(masks).astype(np.float32))
        self.rng = rng

    def batch(self, size):
        pick = torch.from_numpy(self.rng.choice(len(self.inputs), size, replace=False))
        return self.inputs[pick], (self.spectrum[pick], self.goal[pick]), self.mask[pick]


def reconstruction_error(gains, target, mask):
    """Mean squared error of the gained tiles' real part against the windowed true chroma."""
    spectrum, goal = target
    result = torch.fft.ifftn(gains[:, 0] * spectrum, dim=(1, 2, 3)).real
    return (((result - goal) ** 2) * mask).sum() / mask.sum()
