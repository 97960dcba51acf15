#pragma once
// The class names of React Native's text inputs: masked like text inputs, and never skipped as covered.

namespace tovik {

inline constexpr const char* kReactNativeInputClasses[] = {"RCTSinglelineTextInputView", "RCTMultilineTextInputView",
                                                           "RCTUITextField", "RCTUITextView"};

}  // namespace tovik
