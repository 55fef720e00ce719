#pragma once

// Told after the user copied from a result text view.
class QVResultTextViewDelegate {
public:
    virtual ~QVResultTextViewDelegate() = default;
    virtual void resultTextCopied() = 0;
};
