#!/usr/bin/env python3
"""Writes the tiny ONNX models the inference tests run, into this folder.

The generated files are committed, so the C++ tests need no Python. To change a model, edit it here
and run this script in a venv with the onnx package (python3 -m venv .deps/onnxenv &&
.deps/onnxenv/bin/pip install onnx==1.23.2 && .deps/onnxenv/bin/python models/test/make_test_models.py).
"""
import os

import onnx
from onnx import TensorProto, helper

HERE = os.path.dirname(os.path.abspath(__file__))
OPSET = 17
FLOAT = TensorProto.FLOAT

# The 3x3 kernel and bias of conv3x3.onnx; the tests compute the same convolution themselves.
CONV_KERNEL = [1.0, 2.0, 0.0,
               -1.0, 0.5, 0.0,
               0.0, 0.25, -2.0]
CONV_BIAS = 0.125


def tensor(name, dims):
    return helper.make_tensor_value_info(name, FLOAT, dims)


def save(name, nodes, inputs, outputs, initializers=()):
    graph = helper.make_graph(nodes, name, inputs, outputs, list(initializers))
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="tessaro-tests")
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(HERE, name + ".onnx"))


def channel(index, source="composite"):
    """Channel `index` of the input `source`: the Slice node and its constant bounds."""
    bounds = [helper.make_tensor(f"c{index}_{k}", TensorProto.INT64, [1], [v])
              for k, v in (("start", index), ("end", index + 1), ("axis", 1))]
    node = helper.make_node("Slice", [source, *[b.name for b in bounds]], [f"channel{index}"])
    return node, bounds


def save_gain_model(name, nodes, initializers, output="output", dims=(1, 1, 4, 16, 16)):
    """A model of the NN-assisted 3-D chroma: bin magnitudes (1, 2, 4, 16, 16) in, gains out; and
    the same model with a dynamic first dimension (name + "_batched"), which gains many tiles per run."""
    save(name, nodes, [tensor("input", [1, 2, 4, 16, 16])], [tensor(output, list(dims))], initializers)
    save(name + "_batched", nodes, [tensor("input", ["n", 2, 4, 16, 16])], [tensor(output, ["n", *dims[1:]])],
         initializers)


def main():
    # Any 4-D tensor through unchanged.
    save("identity", [helper.make_node("Identity", ["input"], ["output"])],
         [tensor("input", ["n", "c", "h", "w"])], [tensor("output", ["n", "c", "h", "w"])])

    # One channel, 3x3 kernel, zero padding of 1: output size = input size.
    kernel = helper.make_tensor("kernel", FLOAT, [1, 1, 3, 3], CONV_KERNEL)
    bias = helper.make_tensor("bias", FLOAT, [1], [CONV_BIAS])
    save("conv3x3", [helper.make_node("Conv", ["image", "kernel", "bias"], ["filtered"], pads=[1, 1, 1, 1])],
         [tensor("image", [1, 1, "h", "w"])], [tensor("filtered", [1, 1, "h", "w"])], [kernel, bias])

    # Two inputs whose order matters: difference = a - b, sum = a + b.
    save("two_inputs",
         [helper.make_node("Sub", ["a", "b"], ["difference"]), helper.make_node("Add", ["a", "b"], ["sum"])],
         [tensor("a", ["n"]), tensor("b", ["n"])], [tensor("difference", ["n"]), tensor("sum", ["n"])])

    # A fixed input shape, for the runtime's shape check.
    save("fixed_2x3", [helper.make_node("Relu", ["input"], ["output"])],
         [tensor("input", [2, 3])], [tensor("output", [2, 3])])

    # An initializer no node reads: the runtime warns about it while loading.
    unused = helper.make_tensor("unused_weights", FLOAT, [1], [0.0])
    save("unused_initializer", [helper.make_node("Identity", ["input"], ["output"])],
         [tensor("input", ["n"])], [tensor("output", ["n"])], [unused])

    # A colour model that demodulates plainly: luma = the samples, I and Q = samples x carrier.
    slices = [channel(i) for i in range(3)]
    nodes = [node for node, _ in slices] + [
        helper.make_node("Mul", ["channel0", "channel1"], ["i"]),
        helper.make_node("Mul", ["channel0", "channel2"], ["q"]),
        helper.make_node("Concat", ["channel0", "i", "q"], ["yiq"], axis=1),
    ]
    bounds = [b for _, group in slices for b in group]
    save("color_demod", nodes, [tensor("composite", [1, 3, "h", "w"])], [tensor("yiq", [1, 3, "h", "w"])], bounds)

    # A colour model with one channel too few.
    save("color_two_channels", [slices[0][0], slices[1][0],
                                helper.make_node("Concat", ["channel0", "channel1"], ["yi"], axis=1)],
         [tensor("composite", [1, 3, "h", "w"])], [tensor("yi", [1, 2, "h", "w"])],
         slices[0][1] + slices[1][1])

    # A luma separator that notches the subcarrier (fs/4) along the row: taps 1/4, 0, 1/2, 0, 1/4.
    notch = helper.make_tensor("notch", FLOAT, [1, 1, 1, 5], [0.25, 0.0, 0.5, 0.0, 0.25])
    save("luma_notch", [helper.make_node("Conv", ["composite", "notch"], ["luma"], pads=[0, 2, 0, 2])],
         [tensor("composite", [1, 1, "h", "w"])], [tensor("luma", [1, 1, "h", "w"])], [notch])

    # Gains for the NN-assisted 3-D chroma: all ones, channel 0 or channel 1 of the input itself,
    # and too few of them (a 16 x 16 plane).
    magnitudes, magnitude_bounds = channel(0, "input")
    reflected, reflected_bounds = channel(1, "input")
    zero = helper.make_tensor("zero", FLOAT, [1], [0.0])
    one = helper.make_tensor("one", FLOAT, [1], [1.0])
    save_gain_model("nn_gains_ones", [magnitudes, helper.make_node("Mul", ["channel0", "zero"], ["zeros"]),
                                      helper.make_node("Add", ["zeros", "one"], ["output"])],
                    magnitude_bounds + [zero, one])
    save_gain_model("nn_gains_channel0", [magnitudes, helper.make_node("Identity", ["channel0"], ["output"])],
                    magnitude_bounds)
    save_gain_model("nn_gains_channel1", [reflected, helper.make_node("Identity", ["channel1"], ["output"])],
                    reflected_bounds)
    save_gain_model("nn_gains_short", [magnitudes, helper.make_node("ReduceSum", ["channel0", "depth_axis"],
                                                                    ["output"], keepdims=1)],
                    magnitude_bounds + [helper.make_tensor("depth_axis", TensorProto.INT64, [1], [2])],
                    dims=(1, 1, 1, 16, 16))

    # A fixed band-pass mask: gain 1 on the bins around where NTSC chroma falls in a tile (depth 1,
    # row 4, sample 4 and 12, each +-1, and their negative frequencies), 0 elsewhere.
    mask = [0.0] * (4 * 16 * 16)
    for r in (3, 4, 5):
        for c in (3, 4, 5, 11, 12, 13):
            mask[(1 * 16 + r) * 16 + c] = 1.0
            mask[(3 * 16 + (16 - r) % 16) * 16 + (16 - c) % 16] = 1.0
    save_gain_model("nn_gains_bandpass", [magnitudes, helper.make_node("Mul", ["channel0", "zero"], ["zeros"]),
                                          helper.make_node("Add", ["zeros", "mask"], ["output"])],
                    magnitude_bounds + [zero, helper.make_tensor("mask", FLOAT, [1, 1, 4, 16, 16], mask)])


if __name__ == "__main__":
    main()
