#pragma once

#include "textarea/core/TextPositions.h"
#include "textarea/qt/TextAccessible.h"

#include <QPointer>

namespace vell {

namespace detail {
class TextView;
} // namespace detail

// Where the text's characters, lines and paragraphs are in the view, in the
// text's UTF-16 positions: what the accessible text asks of the control. A
// line is a row of the view; a paragraph is the text's line, all its rows.
class AccessiblePlaces final : public detail::AccessibleTextSource {
public:
    AccessiblePlaces(TextControl &control, const QPointer<detail::TextView> &view,
                     const detail::TextPositions &positions)
        : control_(control), view_(view), positions_(positions)
    {
    }

    TextControl &control() override { return control_; }
    std::int64_t caret() const override;
    void lineAt(std::int64_t units, std::int64_t &start, std::int64_t &end) const override;
    void paragraphAt(std::int64_t units, std::int64_t &start, std::int64_t &end) const override;
    QRect characterRect(std::int64_t units) const override;
    std::int64_t positionAt(QPoint point) const override;
    void scrollTo(std::int64_t start, std::int64_t end) override;

private:
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;

    TextControl &control_;
    const QPointer<detail::TextView> &view_;
    const detail::TextPositions &positions_;
};

} // namespace vell
