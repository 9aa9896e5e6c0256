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


class BinGain(nn.Module):
    """(N, 2, 4, 16, 16) bin magnitudes -> (N, 1, 4, 16, 16) gains in 0..1, any N.

    Each bin alone, with operations the runtime vectorises, so that a run over many tiles costs a
    few operations per bin: the square roots of its magnitude and of its carrier reflection's,
    scaled per bin, through a small layer shared by all bins whose thresholds are per bin (where
    chroma lives in the space-time spectrum) and move with the tile's mean, plus a learned gain per
    bin, clipped to 0..1.
    """

    def __init__(self, width=4, magnitude_unit=2000.0):
        super().__init__()
        self.prior = nn.Parameter(torch.full((1, 1, 4, 16, 16), 0.5))
        self.scale = nn.Parameter(torch.full((1, 2, 4, 16, 16), magnitude_unit ** -0.5))
        self.threshold = nn.Parameter(torch.zeros(1, width, 4, 16, 16))
        self.c1 = nn.Conv3d(2, width, 1, bias=False)
        self.context = nn.Conv3d(2, width, 1, bias=False)
        self.c2 = nn.Conv3d(width, 1, 1, bias=False)

    def forward(self, x):
        f = torch.sqrt(x) * self.scale
        tile = self.context(f.mean(dim=(2, 3, 4), keepdim=True))
        y = F.relu(self.c1(f) + self.threshold + tile)
        return torch.clamp(self.c2(y) + self.prior, 0.0, 1.0)
