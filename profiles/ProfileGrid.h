// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The profile editor's grids: each a two-column view (parameter, value) onto one group of the
// profile store, so that an edit changes the store at once.

#include "ProfileStore.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

class ProfileGroupModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    ProfileGroupModel(ProfileStore* store, ProfileGroup group, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    ProfileGroup Group() const { return m_group; }
    ProfileStore* Store() const { return m_store; }
    const ProfileRow& Row(int row) const { return m_store->Rows(m_group)[row]; }
    // A fixed parameter: read-only and without a pick list.
    bool IsFixed(int row) const;

private:
    ProfileStore* m_store;
    ProfileGroup m_group;
};

class ProfileGrid : public QTableView
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 17;
    static constexpr int KeyWidth = 160;

    ProfileGrid(ProfileStore* store, ProfileGroup group, QWidget* parent = nullptr);
    ~ProfileGrid() override;

    ProfileGroupModel* Model() const { return m_model; }
    // The name of the current row; empty when there is none.
    QString CurrentRowName() const;
    // A pick list's next caption (after the last comes the first), as a double-click gives it.
    void StepPickList(int row);
    bool HasPickList(int row) const;
    // The grid or the cell editor inside it has the keyboard focus.
    bool HasFocusWithin() const;
    // The drop-down button drawn at the right of a pick list's current value cell.
    QRect DropButtonRect(const QModelIndex& index) const;
    // Opens the current pick list's drop-down, as its button does.
    void OpenPickList(const QModelIndex& index);

signals:
    void pressed();

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool OnDivider(int x) const;

    ProfileGroupModel* m_model;
    bool m_openingPick = false;
    bool m_draggingDivider = false;
    QMetaObject::Connection m_focusWatch;
};
