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


if __name__ == "__main__":
    main()
