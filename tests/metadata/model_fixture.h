#pragma once
#include <initializer_list>

#include "metadata/core.h"

namespace tsr::test {

// A model with valid video parameters of the given system and one field per flag, the flag being
// the field's isFirstField.
inline metadata::LdDecodeMetaData makeModel(metadata::VideoSystem system,
                                            std::initializer_list<bool> firstFieldFlags) {
    metadata::LdDecodeMetaData model;
    metadata::VideoParameters videoParameters;
    videoParameters.system = system;
    model.setVideoParameters(videoParameters);
    model.initialiseVideoSystemParameters();
    for (const bool isFirstField : firstFieldFlags) {
        metadata::Field field;
        field.isFirstField = isFirstField;
        model.appendField(field);
    }
    return model;
}

}  // namespace tsr::test
