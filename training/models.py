"""The three shipped networks, each shaped to its decoder's tensor contract.

The two picture models work on carrier cycles: four consecutive samples (one NTSC subcarrier
cycle at 4fsc) are folded into four channels at a quarter of the width, which makes the
convolutions four times cheaper and gives every channel a fixed carrier phase.
"""
import torch
import torch.nn.functional as F
from torch import nn

CYCLE = 4


def fold(x):
    """N x C x H x W -> N x 4C x H x ceil(W/4), right-padded with the last sample."""
    n, c, h, w = x.shape
    x = F.pad(x, (0, (-w) % CYCLE, 0, 0), mode="replicate")
    q = x.shape[-1] // CYCLE
    return x.reshape(n, c, h, q, CYCLE).permute(0, 1, 4, 2, 3).reshape(n, c * CYCLE, h, q)


def unfold(x, width):
    """The inverse of fold, cropped to `width` samples."""
    n, c4, h, q = x.shape
    c = c4 // CYCLE
    return x.reshape(n, c, CYCLE, h, q).permute(0, 1, 3, 4, 2).reshape(n, c, h, q * CYCLE)[..., :width]


class CycleNet(nn.Module):
    """Three convolutions over folded carrier cycles: 5 rows x 9 cycles of context."""

    def __init__(self, inputs, outputs, width):
        super().__init__()
        self.c1 = nn.Conv2d(inputs * CYCLE, width, (3, 5), padding=(1, 2))
        self.c2 = nn.Conv2d(width, width, (3, 3), padding=(1, 1))
        self.c3 = nn.Conv2d(width, outputs * CYCLE, (1, 3), padding=(0, 1))

    def forward(self, x):
        w = x.shape[-1]
        y = F.relu(self.c1(fold(x)))
        y = F.relu(self.c2(y))
        return unfold(self.c3(y), w)


class LumaSep(nn.Module):
    """1 x 1 x H x W samples/65535 -> luma/65535: the samples less the chroma the network finds."""

    def __init__(self, width=24):
        super().__init__()
        self.net = CycleNet(1, 1, width)

    def forward(self, x):
        # Centred and scaled so that chroma (about a tenth of the range) is near unit size.
        return x - self.net((x - 0.4) * 8.0) / 8.0


class ColorCnn(nn.Module):
    """1 x 3 x H x W (samples/65535, line sign x I and Q carriers) -> Y, I, Q over 65535.

    The samples times each carrier are formed first: their low-pass is the colour, which the
    convolutions then only have to clean up.
    """

    def __init__(self, width=24):
        super().__init__()
        self.net = CycleNet(3, 3, width)

    def forward(self, x):
        s = (x[:, 0:1] - 0.4) * 8.0
        features = torch.cat([s, s * x[:, 1:2], s * x[:, 2:3]], dim=1)
        out = self.net(features) / 8.0
        return torch.cat([x[:, 0:1] - out[:, 0:1], out[:, 1:3]], dim=1)


class TileGain(nn.Module):
    """(1, 2, 4, 16, 16) bin magnitudes -> (1, 1, 4, 16, 16) gains in 0..1.

    A learned gain per bin (where chroma lives in the space-time spectrum) corrected by a small
    3-D convolution over the log magnitudes of the bin, its neighbours and its carrier reflection.
    """

    def __init__(self, width=8, magnitude_unit=2000.0):
        super().__init__()
        self.magnitude_unit = magnitude_unit
        self.prior = nn.Parameter(torch.zeros(1, 1, 4, 16, 16))
        self.c1 = nn.Conv3d(2, width, 3, padding=1)
        self.c2 = nn.Conv3d(width + 2, width, 1)
        self.c3 = nn.Conv3d(width, 1, 1)

    def forward(self, x):
        f = torch.log1p(x / self.magnitude_unit)
        y = F.relu(self.c1(f))
        y = F.relu(self.c2(torch.cat([y, f], dim=1)))
        return torch.sigmoid(self.c3(y) + self.prior)
