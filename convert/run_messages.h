/*
 * Gives the runs' messages as named views of their shown form, and declares the call that puts one
 * on screen. Each constant takes its text from the message table through Shown, so the wording is
 * kept in one place. They are inline so that every file including this header shares one object
 * for each. RunMessage::kFrameRange, kFileReport and kMemoryReport have no constant here: the last
 * two are worded by RunFailureText from the framework's texts.
 */
#pragma once

#include <string_view>

#include "convert/run_texts.h"

// The runs' message texts.
namespace run_message {
inline const std::string_view kFrmOpen = Shown(RunMessage::kFrmOpen);
inline const std::string_view kFrmFormat = Shown(RunMessage::kFrmFormat);
inline const std::string_view kFrameRate = Shown(RunMessage::kFrameRate);
inline const std::string_view kPictureType = Shown(RunMessage::kPictureType);
inline const std::string_view kBadDestination = Shown(RunMessage::kBadDestination);
inline const std::string_view kAviOpen = Shown(RunMessage::kAviOpen);
inline const std::string_view kAviStreamCreate = Shown(RunMessage::kAviStreamCreate);
inline const std::string_view kAviStreamFormat = Shown(RunMessage::kAviStreamFormat);
inline const std::string_view kAviStreamWrite = Shown(RunMessage::kAviStreamWrite);
inline const std::string_view kAviInfo = Shown(RunMessage::kAviInfo);
inline const std::string_view kNoVideoStream = Shown(RunMessage::kNoVideoStream);
inline const std::string_view kGetStream = Shown(RunMessage::kGetStream);
inline const std::string_view kStreamInfo = Shown(RunMessage::kStreamInfo);
inline const std::string_view kFrameDecoderOpen = Shown(RunMessage::kFrameDecoderOpen);
inline const std::string_view kGetFrame = Shown(RunMessage::kGetFrame);
inline const std::string_view kFrmHeaderWrite = Shown(RunMessage::kFrmHeaderWrite);
inline const std::string_view kUnsupported = Shown(RunMessage::kUnsupported);
inline const std::string_view kFrmDataWrite = Shown(RunMessage::kFrmDataWrite);
inline const std::string_view kFrameDecoderClose = Shown(RunMessage::kFrameDecoderClose);
}  // namespace run_message

// Shows one of the runs' messages: OK button, exclamation icon.
void ShowRunMessage(std::string_view text);
