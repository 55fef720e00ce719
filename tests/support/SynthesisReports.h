/*
 * Counts finished utterances and collects each failure in the order the synthesiser reports them,
 * for a test to check afterwards. Its fields are plain, with no lock.
 */
#pragma once
#include "kit/media/SpeechSynthesizer.h"

#include <QList>

// What a speech synthesiser told its delegate.
struct SynthesisReports final : kit::SpeechSynthesizerDelegate {
    int finished = 0;
    QList<kit::SpeechSynthesisFailure> failures;

    void didFinishSpeechUtterance(kit::SpeechSynthesizer*, const std::shared_ptr<kit::SpeechUtterance>&) override { ++finished; }
    void didFailSpeechUtterance(kit::SpeechSynthesizer*, const std::shared_ptr<kit::SpeechUtterance>&,
                                kit::SpeechSynthesisFailure failure) override
    {
        failures << failure;
    }
};
