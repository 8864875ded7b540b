// Operations on any singly linked list of records whose link is a member named `next`, either a
// raw pointer (lists owned elsewhere) or a std::unique_ptr (each record owns the rest).
#pragma once

#include <memory>
#include <type_traits>

template <class T>
concept owning_list_node = requires(T &node) {
  { node.next } -> std::same_as<std::unique_ptr<T> &>;
};

template <class T>
concept plain_list_node = requires(T &node) {
  { node.next } -> std::same_as<T *&>;
};

namespace list_detail {
template <owning_list_node T> const T *next_of(const T *node) { return node->next.get(); }
template <plain_list_node T> const T *next_of(const T *node) { return node->next; }
} // namespace list_detail

template <class T>
requires owning_list_node<T> || plain_list_node<T>
int list_length(const T *list) {
  int n = 0;
  for (; list; list = list_detail::next_of(list))
    n++;
  return n;
}

template <plain_list_node T> T *list_reverse(T *list) {
  T *prev = nullptr;
  while (list) {
    T *next = list->next;
    list->next = prev;
    prev = list;
    list = next;
  }
  return prev;
}

template <owning_list_node T> std::unique_ptr<T> list_reverse(std::unique_ptr<T> list) {
  // Relinked through plain pointers: each unique_ptr move would test its link for a node to free.
  T *prev = nullptr;
  for (T *node = list.release(); node;) {
    T *next = node->next.release();
    node->next.reset(prev);
    prev = node;
    node = next;
  }
  return std::unique_ptr<T>(prev);
}

template <plain_list_node T> T *list_append(T *head, std::type_identity_t<T> *tail) {
  if (!head)
    return tail;
  T *t = head;
  while (t->next)
    t = t->next;
  t->next = tail;
  return head;
}

template <owning_list_node T>
std::unique_ptr<T> list_append(std::unique_ptr<T> head,
                               std::type_identity_t<std::unique_ptr<T>> tail) {
  if (!head)
    return tail;
  T *t = head.get();
  while (t->next)
    t = t->next.get();
  t->next = std::move(tail);
  return head;
}

// Frees the records behind `head` one at a time, so that a record's destructor can release a
// list of any length without recursing once per record.
template <owning_list_node T> void list_release(std::unique_ptr<T> &head) noexcept {
  while (head)
    head = std::move(head->next);
}
