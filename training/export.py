"""ONNX export of the shipped networks with the decoders' input and output names and shapes."""
import torch

import models

OPSET = 18


def export(model, path):
    model.eval()
    if isinstance(model, models.BinGain):
        # Any number of tiles per run: the decoder gains a group of them at once.
        example = (torch.rand(2, 2, 4, 16, 16) * 1e4,)
        dynamic = {"x": {0: torch.export.Dim.DYNAMIC}}
    else:
        channels = 3 if isinstance(model, models.ColorCnn) else 1
        example = (torch.rand(1, channels, 263, 910),)
        dynamic = {"x": {2: torch.export.Dim.DYNAMIC, 3: torch.export.Dim.DYNAMIC}}
    program = torch.onnx.export(model, example, dynamo=True, dynamic_shapes=dynamic, input_names=["input"],
                                output_names=["output"], opset_version=OPSET, external_data=False)
    program.optimize()
    program.save(path, external_data=False)
