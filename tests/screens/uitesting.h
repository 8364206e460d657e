#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

// Finding the widgets a person would look for: a button by its text, whether a text is shown.
namespace UiTesting {

inline QPushButton* button(const QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

inline bool showsText(const QWidget* root, const QString& text)
{
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->text().contains(text))
            return true;
    return false;
}

} // namespace UiTesting
